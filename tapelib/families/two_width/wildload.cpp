#include "families/two_width/plug_ins.h"

#include <algorithm>
#include <vector>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"

namespace {

// Bytes after a stop block still taken as its trailer (its 7-pulse byte
// and the stray pulses that may follow make at most two).
constexpr size_t kStopTrailerBytes = 2;
// Sub-blocks held back while none has shown the chain is Wildload's.
constexpr size_t kMaxUnprovenSubBlocks = 64;

class WildloadFormat final : public BlockFormat {
public:
    explicit WildloadFormat(ScanEvents* events) : events_(events) {}

    void block_started(const BlockStart& start) override {
        start_ = start;
        part_ = Part::kHeader;
        got_ = 0;
        head_ = true;
        proven_ = false;
        ended_ = false;
        pending_.clear();
        from_ = {start.data_offset, start.start_cycles};
        from_is_data_ = true;
    }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        switch (part_) {
        case Part::kHeader:
            header_[got_++] = value;
            if (got_ < kWildloadHeaderBytes) return true;
            return header_read(place);
        case Part::kData: {
            // Sent from the highest address down, each byte XOR its
            // address's low byte.
            const uint8_t plain = static_cast<uint8_t>(value ^ static_cast<uint8_t>(end_ - got_));
            data_.push_back(plain);
            check_ ^= plain;
            if (++got_ == size_) part_ = Part::kCheck;
            return true;
        }
        case Part::kCheck:
            sub_block(value == check_ ? CheckState::kFits : CheckState::kFails, place);
            part_ = Part::kHeader;
            got_ = 0;
            from_ = place;
            from_is_data_ = false;
            return proven_ || pending_.size() < kMaxUnprovenSubBlocks;
        case Part::kAfterStop:
            stop_end_ = place;
            if (++got_ < kStopTrailerBytes) return true;
            end_chain();
            return false;
        }
        return false;
    }

    void byte_cut_short(uint32_t, const BytePlace& end) override {
        if (part_ == Part::kAfterStop) stop_end_ = end;
    }

    void block_broken(const BytePlace& last) override {
        // A dropout inside a sub-block of a chain already shown to be
        // Wildload's: what was read of it, its check failing.
        if ((part_ == Part::kData || part_ == Part::kCheck) && proven_ && got_ > 0) {
            sub_block(CheckState::kFails, last);
        }
        end_chain();
    }

    bool lists_block() const override { return ended_ && proven_; }

private:
    enum class Part : uint8_t { kHeader, kData, kCheck, kAfterStop };

    bool header_read(const BytePlace& place) {
        end_ = static_cast<uint32_t>(header_[0] | header_[1] << 8);
        size_ = static_cast<uint32_t>(header_[2] | header_[3] << 8);
        got_ = 0;
        if (end_ == 0 && size_ == 0) {
            // The stop block: its trailer follows.
            proven_ = true;
            stop_end_ = place;
            part_ = Part::kAfterStop;
            return true;
        }
        // The data must fit below the end address.
        if (size_ == 0 || size_ > end_ + 1) {
            end_chain();
            return false;
        }
        data_.clear();
        check_ = 0;
        part_ = Part::kData;
        return true;
    }

    TapeBlock placed(BlockKind kind, const BytePlace& end) {
        TapeBlock block;
        block.family = LoaderFamily::kWildload;
        block.kind = kind;
        block.continues_load = !head_;
        block.starts_load = head_;
        block.offset = head_ ? start_.offset : from_.end_offset;
        block.start_cycles = head_ ? start_.start_cycles : from_.end_cycles;
        block.pilot_pulses = head_ ? start_.pilot_pulses : 0;
        block.data_offset = from_is_data_ ? start_.data_offset : from_.end_offset;
        block.end_offset = end.end_offset;
        block.end_cycles = end.end_cycles;
        head_ = false;
        return block;
    }

    void sub_block(CheckState check, const BytePlace& end) {
        TapeBlock block = placed(BlockKind::kSubBlock, end);
        // The payload from the lowest address up: the reverse of tape order.
        std::reverse(data_.begin(), data_.end());
        block.has_address = true;
        block.start_address = static_cast<uint16_t>(end_ + 1 - data_.size());
        copy_payload(&block, data_.data(), data_.size(), events_->keep_payloads);
        block.check = check;
        proven_ = proven_ || check == CheckState::kFits;
        pending_.push_back(std::move(block));
        if (proven_) flush();
    }

    void flush() {
        for (TapeBlock& block : pending_) add_block(events_, std::move(block));
        pending_.clear();
    }

    void end_chain() {
        if (part_ == Part::kAfterStop) pending_.push_back(placed(BlockKind::kControl, stop_end_));
        if (proven_) flush();
        pending_.clear();
        part_ = Part::kHeader;
        ended_ = true;
    }

    ScanEvents* events_;
    BlockStart start_;
    Part part_ = Part::kHeader;
    size_t got_ = 0;  // bytes of the current part
    uint8_t header_[kWildloadHeaderBytes] = {};
    uint32_t end_ = 0;
    uint32_t size_ = 0;
    uint8_t check_ = 0;
    std::vector<uint8_t> data_;
    // Where the current sub-block begins: the sync's end for the head, else
    // the end of the sub-block before it.
    BytePlace from_;
    bool from_is_data_ = true;
    bool head_ = true;
    bool proven_ = false;  // a sub-block's check fitted, or the stop block came
    bool ended_ = false;
    BytePlace stop_end_;
    std::vector<TapeBlock> pending_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_wildload_detector(ScanEvents* events) {
    return make_two_width_detector(&kWildloadRow, std::make_unique<WildloadFormat>(events), events);
}
