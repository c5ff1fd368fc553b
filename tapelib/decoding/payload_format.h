// What most block formats keep of the block under way: where it started,
// the bytes read since its sync, its payload summed, and whether it has
// been listed. A format derives from it and adds its own fields.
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

class PayloadFormat : public BlockFormat {
public:
    explicit PayloadFormat(ScanEvents* events) : events_(events) {}

    void block_started(const BlockStart& start) override {
        start_ = start;
        listed_ = false;
        count_ = 0;
        size_ = 0;
        crc_.clear();
        crc_.keep_bytes(events_->keep_payloads);
    }

    bool lists_block() const override { return listed_; }

protected:
    // The block from its pilot to `end`, a load of its own from `address`,
    // its payload taken out of crc_; the caller sets its check.
    TapeBlock own_load_block(LoaderFamily family, const BytePlace& end, uint16_t address) {
        TapeBlock block = addressed_block(family, start_, end, address, &crc_);
        block.starts_load = true;
        return block;
    }

    void list(TapeBlock block) {
        listed_ = true;
        add_block(events_, std::move(block));
    }

    ScanEvents* events_;
    BlockStart start_;
    size_t count_ = 0;  // bytes since the sync
    size_t size_ = 0;   // data bytes the block's header announces
    Crc32Buffer crc_;
    bool listed_ = false;  // the bytes since block_started gave a block
};
