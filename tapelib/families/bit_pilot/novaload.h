// Novaload and Novaload Special, behind one pilot (0 bits, one 1 bit, $AA):
// - Novaload: one block per file: name length, name, start - 256, end,
//   size + 256, then the data in pieces of 256 with a sum byte before each
//   piece and one after the last; every sum byte is the sum of all bytes
//   since the name length, earlier sums included.
// - Special ($55 after the $AA): a chain of sub-blocks, page, 256 bytes,
//   their sum with the page; a page of $00 ends the chain.
// Both end in a trailer of 0 bits, which the last block takes in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/block_format.h"
#include "decoding/chain_pages.h"
#include "decoding/detector.h"
#include "decoding/payload_format.h"
#include "model/tape_block.h"

struct ScanEvents;

// The header, as far as the first sum byte: does it make sense? `bytes`
// starts at the name length; false while it is incomplete.
struct NovaloadHeader {
    uint16_t start = 0;
    uint32_t size = 0;
};
bool novaload_header(const uint8_t* bytes, size_t count, NovaloadHeader* header);
inline constexpr size_t kNovaloadFieldBytes = 6;  // after the name
inline constexpr size_t kNovaloadPiece = 256;

class NovaloadFormat final : public PayloadFormat {
public:
    using PayloadFormat::PayloadFormat;

    void block_started(const BlockStart& start) override;
    bool take_byte(uint8_t value, const BytePlace& place) override;
    void block_broken(const BytePlace& last) override;
    void trailer_ended(const BytePlace& end) override;

private:
    enum class Part : uint8_t { kFirst, kHeader, kData, kPage, kSpecialData, kSpecialSum };

    bool take_file_byte(uint8_t value, const BytePlace& place);
    bool take_special_byte(uint8_t value, const BytePlace& place);
    void end_file(const BytePlace& end);
    void end_sub_block(CheckState check, const BytePlace& end);
    void flush_pending();

    Part part_ = Part::kFirst;
    // Novaload: the header as read, the running sum, the data left and the
    // bytes until the next sum byte.
    uint8_t header_[1 + 255 + kNovaloadFieldBytes] = {};
    size_t header_count_ = 0;
    NovaloadHeader fields_;
    uint8_t sum_ = 0;
    uint32_t data_left_ = 0;
    size_t to_sum_ = 0;
    bool sums_fit_ = true;
    // Special: the sub-block being read, and how many came before it.
    ChainPages pages_;
    size_t sub_blocks_ = 0;
    // The block read last: its end waits for the trailer.
    bool has_pending_ = false;
    TapeBlock pending_;
};

std::unique_ptr<FamilyDetector> make_novaload_detector(ScanEvents* events);
