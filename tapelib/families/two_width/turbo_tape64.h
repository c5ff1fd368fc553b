// Turbo Tape 64's files: a header block (type, start and end address, one
// more byte, the name, blanks) and the data block after it (the data, then
// the XOR of the data as check byte). Each is a block of its own; the
// data block continues its header's load. A header that makes no sense is
// an unnamed header block, and the data after it a block of its own.
// Blocks after the same pilot and sync that are neither (no header type,
// no $20 fill, no header before a $00) are read to their end and handed
// to the look-alikes' reading (turbo_tape64_lookalikes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoding/block_format.h"
#include "model/crc32.h"
#include "decoding/detector.h"
#include "model/tape_block.h"

// A pilot this long begins a load (as the catalogue's rule has it).
inline constexpr size_t kLoadPilotPulses = 1024;

struct ScanEvents;

class TurboTape64Format final : public BlockFormat {
public:
    explicit TurboTape64Format(ScanEvents* events) : events_(events) {}

    void block_started(const BlockStart& start) override;
    bool take_byte(uint8_t value, const BytePlace& place) override;
    void block_broken(const BytePlace& last) override;
    bool lists_block() const override { return listed_; }

private:
    enum class Kind : uint8_t { kHeader, kData, kOther };
    static constexpr size_t kHeaderBytes = 192;  // after the type byte

    void end_header(bool whole, const BytePlace& end);
    void end_data(CheckState check, const BytePlace& end);
    void add(TapeBlock* block, const BytePlace& end, LoaderFamily family = LoaderFamily::kTurboTape64);
    bool take_other(uint8_t value, const BytePlace& place);
    void end_other();
    bool next_block_begins();

    ScanEvents* events_;
    BlockStart start_;
    Kind kind_ = Kind::kHeader;
    size_t count_ = 0;  // bytes of the block taken, the first included
    bool listed_ = false;  // a block since block_started
    uint8_t header_[kHeaderBytes] = {};
    BytePlace header_places_[kHeaderBytes + 1];  // where each byte ended, the type byte first
    uint8_t type_ = 0;
    uint8_t data_xor_ = 0;
    Crc32Buffer crc_;
    // The header whose data block is due: its addresses.
    bool waiting_ = false;
    uint16_t data_start_ = 0;
    size_t data_size_ = 0;
    // A block of another kind: its bytes from the first on, and where each ended.
    std::vector<uint8_t> other_;
    std::vector<BytePlace> other_places_;
};

std::unique_ptr<FamilyDetector> make_turbo_tape64_detector(ScanEvents* events);
