// Bits of one pulse each, read in frames of any length: for loaders whose
// bytes are not eight pulses (Visiload's extra bits, Cyberload's 9-pulse
// bytes) and whose reading the shared two-width decoder cannot take. A
// threshold that follows the tape's speed, and a search for a pilot of
// repeated frames ended by a sync frame, at any bit alignment.
#pragma once

#include <cstddef>
#include <cstdint>

// Nominal widths of a 0 and a 1 (the longer) and the loader's threshold, in
// TAP units.
struct BitTiming {
    uint8_t zero_pulse = 0;
    uint8_t one_pulse = 0;
    uint8_t threshold = 0;
    bool operator==(const BitTiming&) const = default;
};

struct PulseBitReader {
    BitTiming timing;
    uint8_t in_range[256] = {};  // by width in TAP units: 1 where it can be a bit
    // By width: the bit at the nominal threshold, -1 where none.
    int8_t nominal_bit[256] = {};
    // Running widths of a 0 and a 1, and the threshold between them, in
    // 256ths of a TAP unit.
    int32_t width256[2] = {};
    int32_t threshold256 = 0;
    // The threshold over the sum of the nominal widths, in 65536ths.
    int64_t threshold_share = 0;
};

void start_pulse_bits(PulseBitReader* reader, const BitTiming& timing);
// Back to the nominal widths: after a break, the next block may run at
// another speed.
void reset_pulse_speed(PulseBitReader* reader);

// The bit a pulse of `units` TAP units carries (0 for a long count), or -1
// where the pulse can be no bit: silence, a glitch.
inline int read_pulse_bit(PulseBitReader* r, uint32_t units) {
    if (r->in_range[units] == 0) return -1;
    const int32_t width = static_cast<int32_t>(256 * units);
    const int bit = width > r->threshold256 ? 1 : 0;
    int32_t& running = r->width256[bit];
    running += (width - running) >> 5;
    // The loader's split keeps its share of the way from a 0 to a 1.
    r->threshold256 = static_cast<int32_t>(((int64_t{r->width256[0]} + r->width256[1]) * r->threshold_share) >> 16);
    return bit;
}

// The bits of `count` pulses of widths `units` at the nominal threshold
// (-1 where a pulse can be no bit) into `bits`: for seeking a pilot on
// every pulse, with no running speed to follow from one pulse to the next.
void nominal_pulse_bits(const PulseBitReader& reader, const uint8_t* units, size_t count, int8_t* bits);

// Where a pulse lies: its file offset and the tape time there.
struct PulsePlace {
    size_t offset = 0;
    uint64_t tape_cycles = 0;
};

// A pilot of one frame repeated, then a sync frame. Frames hold their bits
// in tape order, the first in the highest place.
struct FrameSeek {
    uint32_t frame_bits = 8;  // 8 to 16
    uint32_t pilot_frame = 0;
    uint32_t sync_frame = 0;
    // Pilot frames before the sync; 0: the sync frame alone will do.
    uint32_t min_frames = 0;
    // Other frames that end the pilot as the sync does, for loaders that
    // differ in their sync.
    uint32_t other_syncs[4] = {};
    uint32_t other_sync_count = 0;

    uint64_t bits = 0;       // the last bits, the newest lowest
    uint32_t valid = 0;      // bits read since the last break, up to 64
    uint64_t index = 0;      // bits read since the seek began
    uint32_t frames = 0;     // pilot frames in a row
    uint64_t pilot_end = 0;  // index of the last pilot frame's last bit
    uint64_t pilot_first = 0;  // pulse number of the pilot's first pulse
};

void reset_frame_seek(FrameSeek* seek);
// What the bit of pulse number `pulse` did. A pilot may outlast the
// pulses the window keeps: where it begins, note its pulse's place then.
enum class FrameSeekStep : uint8_t { kNothing, kPilotBegins, kSynced };
FrameSeekStep seek_frame_bit(FrameSeek* seek, uint32_t bit, uint64_t pulse);

// Several seeks (for pilots or syncs that differ) fed the same bits: those
// of `count` pulses from pulse number `first` (-1: no bit, the seeks begin
// again), until one of them begins a pilot or ends a sync. Returns that
// bit's index (count: none did); did[i] says what it did to seeks[i]. The
// common case, a bit that ends no seek's pilot or sync frame, stays in
// registers: for a reader that seeks several pilots on every pulse.
inline constexpr size_t kMostSeeks = 4;
size_t seek_frame_bits(FrameSeek* const* seeks, size_t seek_count, const int8_t* bits, size_t count, uint64_t first,
                       FrameSeekStep* did);

// A byte's eight bits as they go on tape, first bit highest.
inline uint32_t tape_order(uint8_t value, bool msb_first) {
    if (msb_first) return value;
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i) out |= ((value >> i) & 1u) << (7 - i);
    return out;
}
