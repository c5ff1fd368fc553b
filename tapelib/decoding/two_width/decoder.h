// Reads the blocks of one two-width turbo loader family (rows.h)
// out of the pulses: finds its pilot at any bit alignment, checks the sync,
// then hands each byte to the family's format until the format has what it
// needs or the pulses stop making bytes. The threshold follows the tape's
// speed from the pilot on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/block_format.h"
#include "decoding/speed_threshold.h"
#include "decoding/detector.h"
#include "decoding/two_width/rows.h"
#include "container/pulse_reader.h"

struct ScanEvents;

inline constexpr size_t kDecoderHistory = 128;  // pulses kept for finding a pilot's first pulse

// The decoder's own state: only decoder.cpp reads or writes it.
struct TwoWidthDecoderState {
    enum class Phase : uint8_t { kSeek, kPilot, kSync, kBytes };

    const TwoWidthFamily* family = nullptr;
    BlockFormat* format = nullptr;
    ScanEvents* events = nullptr;

    Phase phase = Phase::kSeek;
    uint32_t bits = 0;        // the last bits, as the family shifts them in
    uint32_t bit_count = 0;   // bits of the current byte (after the lock)
    uint32_t seek_pulses = 0;  // pulses since the last break, up to 8
    uint32_t pilot_bytes = 0;
    size_t sync_index = 0;
    bool extended = false;  // the pilot's start was looked for behind the lock
    // The pilot byte reads the same a few bits on ($AA, say): a lock made
    // inside the pilot may fall between its bytes, so its sync is looked
    // for after every pulse, not only where a byte ends.
    bool sync_slides = false;
    uint32_t pilot_period = 8;  // pulses after which the pilot byte reads the same again
    bool sync_sought = false;   // the pilot has ended off its bytes: the sync is due within a byte
    // Running widths of the short and the long pulse, in 256ths of a TAP unit.
    SpeedThreshold speed;
    // Over the pilot and sync since the lock: the short and the long pulses'
    // sums and counts, for the mean widths a block's format is told.
    uint32_t pilot_sum[2] = {};
    uint32_t pilot_count[2] = {};
    uint64_t pulses = 0;  // pulses seen: the number of the next one
    uint64_t pilot_start = 0;  // pulse number of the pilot's first pulse
    size_t pilot_offset = 0;
    uint64_t pilot_cycles = 0;
    uint32_t pilot_pulses = 0;  // up to the sync's first pulse
    BytePlace last_byte_end;    // where the block's last whole byte ended
    BytePlace last_pulse_end;   // where its last pulse ended (a byte may be cut short)
    const PulseWindow* window = nullptr;
    uint8_t in_range[256] = {};   // by width in TAP units: the width, or 0 where it ends a block
    uint8_t seek_bits[256] = {};  // by width in TAP units: the bit at the nominal threshold

    // Pilots of single bits (PilotKind::kZeroBits, kOneBits).
    uint8_t pilot_pulse[256] = {};  // by width in TAP units: 1 for a pilot bit's pulse
    uint32_t pilot_lowest = 256;    // the same as a span: [pilot_lowest, pilot_above)
    uint32_t pilot_above = 256;
    uint32_t run = 0;               // pilot bits in a row
    uint64_t run_units = 0;         // their widths added up
    size_t run_offset = 0;          // where the run began, and the tape time there
    uint64_t run_cycles = 0;
    // After a complete block, its trailer (the pilot bit repeated) is
    // running: where it ends so far, and the stray pulses still let by at
    // its start.
    bool trailer_open = false;
    uint32_t trailer_grace = 0;
    BytePlace trailer_end;
    // By width in TAP units: 0 where it ends a block, else 2 + the bit at
    // the nominal threshold (one lookup a pulse while seeking).
    uint8_t seek_codes[256] = {};
    // By a group of eight pulses' bits, the first pulse's lowest: do they
    // read as the pilot byte at some bit alignment? Eight pulses at a time
    // are looked at for a pilot (a pilot's bytes always cover whole groups
    // of eight), and only where they read as one of these is every pulse
    // read.
    uint8_t group_hits[256] = {};
    uint64_t seek_floor = 0;   // the first pulse of this seek: never look before it
    uint64_t exact_until = 0;  // read every pulse up to this one
    uint64_t sieve_next = 0;   // the next group of eight to read (may lie before the batch)
    uint64_t sieve_stride = 16;  // pulses from one group read to the next
};

class TwoWidthDecoder {
public:
    void start(const TwoWidthFamily* family, BlockFormat* format, ScanEvents* events, const PulseWindow* window);
    // Pulses [from, end) of the window, in file order; the window holds
    // kDecoderHistory pulses before them too.
    void steps(const PulseWindow& window, uint64_t from, uint64_t end);
    void finish(size_t end_offset);
    // A loader that changes speed inside a block (Action Replay): the rest
    // of the block is read at these nominal widths and threshold (the long
    // pulse the same bit as before), scaled by how fast the tape has run
    // so far.
    void change_speed(uint8_t zero_pulse, uint8_t one_pulse, uint8_t threshold);

private:
    TwoWidthDecoderState state_;
};

// A FamilyDetector made of a decoder over `row` feeding `format`.
std::unique_ptr<FamilyDetector> make_two_width_detector(const TwoWidthFamily* row,
                                                        std::unique_ptr<BlockFormat> format,
                                                        ScanEvents* events);
