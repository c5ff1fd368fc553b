// What a two-width family makes of the bytes after a block's sync: the
// part of a family's reader that knows its block layout, fed by the shared
// decoder (two_width/decoder.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "decoding/scan_events.h"
#include "model/crc32.h"

class TwoWidthDecoder;

struct BlockStart {
    size_t offset = 0;          // the pilot's first pulse
    uint64_t start_cycles = 0;  // tape time there
    uint32_t pilot_pulses = 0;  // pulses of the pilot alone
    size_t data_offset = 0;     // the first pulse after the sync
    // The mean short and long pulse over the pilot and sync, in 256ths of
    // a TAP unit: for families that share a pilot and tell their variants
    // apart by speed.
    int32_t short_width256 = 0;
    int32_t long_width256 = 0;
};

// Where a byte ends: one past its last pulse, and the tape time there.
struct BytePlace {
    size_t end_offset = 0;
    uint64_t end_cycles = 0;
};

class BlockFormat {
public:
    virtual ~BlockFormat() = default;
    // A block's pilot and sync were read.
    virtual void block_started(const BlockStart& start) = 0;
    // The next byte; false once the block is complete.
    virtual bool take_byte(uint8_t value, const BytePlace& place) = 0;
    // The pulses stopped making bytes first (silence, a stray pulse, the end
    // of the tape); `last` is where the block's last whole byte ended.
    virtual void block_broken(const BytePlace& last) = 0;
    // Just before block_broken(): the pulses stopped `pulses` (1 to 7) into
    // a byte, the last of them ending at `end`. For formats whose last byte
    // is sent short (Wildload's stop block).
    virtual void byte_cut_short(uint32_t pulses, const BytePlace& end) {
        (void)pulses;
        (void)end;
    }
    // Families with a pilot of single bits: the run of pilot bits after a
    // complete block (its trailer) ended at `end` (the block's end where
    // there was none).
    virtual void trailer_ended(const BytePlace& end) { (void)end; }
    // The decoder that feeds this format, told once: a format whose header
    // names the speed of the bytes after it sets it there
    // (TwoWidthDecoder::change_speed()).
    virtual void attach(TwoWidthDecoder* decoder) { (void)decoder; }
    // After take_byte's false or block_broken: the bytes since block_started
    // gave the family's blocks (or will, once the trailer has ended). Only
    // then does the decoder claim their span: what the family turned down
    // is left to the unknown-loader finder.
    virtual bool lists_block() const = 0;
};

// A format that lists the blocks it reads itself: the block's start,
// whether it listed a block since, the payload summed as it comes (the
// bytes kept where the scan keeps them), and what the format itself keeps
// of the block being read (`Reading`, afresh for every block). A format
// that overrides block_started() calls this one's first.
struct NoReading {};

template <typename Reading = NoReading>
class ListingFormat : public BlockFormat {
public:
    explicit ListingFormat(ScanEvents* events) : events_(events) {}

    void block_started(const BlockStart& start) override {
        start_ = start;
        listed_ = false;
        crc_.clear();
        crc_.keep_bytes(events_->keep_payloads);
        read_ = {};
    }
    bool lists_block() const override { return listed_; }

protected:
    void list(TapeBlock block) {
        listed_ = true;
        add_block(events_, std::move(block));
    }
    bool keep_payloads() const { return events_->keep_payloads; }

    ScanEvents* events_;
    BlockStart start_;
    bool listed_ = false;
    Crc32Buffer crc_;
    Reading read_;
};
