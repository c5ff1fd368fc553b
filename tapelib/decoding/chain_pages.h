// The pages of a chain of sub-blocks (Novaload Special, Ocean/Imagine): a
// page byte, then the page's 256 bytes, then whatever the family adds. Each
// page's block runs from where the one before ended, the chain's head from
// its pilot on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "model/crc32.h"
#include "model/tape_block.h"

inline constexpr size_t kChainPageBytes = 256;

class ChainPages {
public:
    // The chain's first page begins where `place` (the byte before it) ends.
    void begin(const BytePlace& place) {
        offset_ = place.end_offset;
        cycles_ = place.end_cycles;
    }

    void start_page(uint8_t page) {
        page_ = page;
        count_ = 0;
    }

    // One of the page's bytes, summed in `crc`: true once the page is full.
    bool take(uint8_t value, Crc32Buffer* crc) {
        crc->add(value);
        return ++count_ == kChainPageBytes;
    }

    // The page as far as read, a block ending at `end`; its payload taken out
    // of `crc`, which then starts the next page, beginning at `end`.
    TapeBlock end_page(bool head, const BlockStart& start, const BytePlace& end, Crc32Buffer* crc,
                       bool keep_bytes) {
        TapeBlock block;
        place_chain_page(&block, head, start, offset_, cycles_, end, page_, crc);
        crc->clear();
        crc->keep_bytes(keep_bytes);
        begin(end);
        return block;
    }

private:
    uint8_t page_ = 0;  // the page's high address byte
    size_t count_ = 0;  // its bytes read
    size_t offset_ = 0;
    uint64_t cycles_ = 0;
};
