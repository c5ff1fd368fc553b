// A listing format that also counts the bytes read since the sync and keeps
// the data size the block's header announces. A format derives from it and
// adds its own fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "model/crc32.h"
#include "model/loader_family.h"
#include "model/tape_block.h"

class PayloadFormat : public ListingFormat<> {
public:
    using ListingFormat::ListingFormat;

    void block_started(const BlockStart& start) override {
        ListingFormat::block_started(start);
        count_ = 0;
        size_ = 0;
    }

protected:
    // The block from its pilot to `end`, a load of its own from `address`,
    // its payload taken out of crc_; the caller sets its check.
    TapeBlock load_block(LoaderFamily family, const BytePlace& end, uint16_t address) {
        TapeBlock block = addressed_block(family, start_, end, address, &crc_);
        block.starts_load = true;
        return block;
    }

    size_t count_ = 0;  // bytes since the sync
    size_t size_ = 0;   // data bytes the block's header announces
};
