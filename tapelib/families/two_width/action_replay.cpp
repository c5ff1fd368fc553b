#include "families/two_width/plug_ins.h"

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "model/crc32.h"
#include "decoding/scan_events.h"
#include "decoding/two_width_decoder.h"

namespace {

class ActionReplayFormat final : public ListingFormat {
public:
    explicit ActionReplayFormat(ScanEvents* events) : ListingFormat(events) {}

    void attach(TwoWidthDecoder* decoder) override { decoder_ = decoder; }

    void block_started(const BlockStart& start) override {
        ListingFormat::block_started(start);
        got_ = 0;
        size_ = 0;
        check_ = 0;
    }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        if (got_ < kActionReplayHeaderBytes) {
            header_[got_++] = value;
            if (got_ < kActionReplayHeaderBytes) return true;
            header_end_ = place;
            return header_read();
        }
        crc_.add(value);
        check_ ^= value;
        if (crc_.size() < size_) return true;
        list_load(place);
        return false;
    }

    void block_broken(const BytePlace& last) override {
        // The data cut short by a dropout: the header still names the load.
        if (got_ == kActionReplayHeaderBytes && size_ > 0) list_load(last);
    }

private:
    bool header_read() {
        const uint32_t field = static_cast<uint32_t>(header_[0] << 8 | header_[1]);
        start_address_ = static_cast<uint16_t>(header_[2] << 8 | header_[3]);
        size_ = 0x10000u - field;
        const uint8_t speed = header_[6];
        if (field == 0 || start_address_ + size_ > 0x10000u || (speed != kActionReplaySlow && speed != kActionReplayFast)) {
            size_ = 0;
            return false;
        }
        if (speed == kActionReplayFast) {
            two_width_change_speed(decoder_, kActionReplayFastZero, kActionReplayFastOne, kActionReplayFastThreshold);
        }
        return true;
    }

    // The header's block and, where any came, the data's.
    void list_load(const BytePlace& end) {
        TapeBlock header;
        header.family = LoaderFamily::kActionReplay;
        header.kind = BlockKind::kHeader;
        header.starts_load = true;
        place_block(&header, start_, header_end_);
        header.has_range = true;
        header.range_start = start_address_;
        header.range_end = static_cast<uint16_t>(start_address_ + size_);
        list(std::move(header));
        if (crc_.size() == 0) return;
        TapeBlock data;
        data.family = LoaderFamily::kActionReplay;
        data.kind = BlockKind::kData;
        data.continues_load = true;
        data.offset = data.data_offset = header_end_.end_offset;
        data.start_cycles = header_end_.end_cycles;
        data.end_offset = end.end_offset;
        data.end_cycles = end.end_cycles;
        data.has_address = true;
        data.start_address = start_address_;
        const bool whole = crc_.size() == size_;
        take_payload(&data, &crc_);
        data.check = whole && check_ == header_[4] ? CheckState::kFits : CheckState::kFails;
        list(std::move(data));
    }

    TwoWidthDecoder* decoder_ = nullptr;
    size_t got_ = 0;
    uint8_t header_[kActionReplayHeaderBytes] = {};
    BytePlace header_end_;
    uint16_t start_address_ = 0;
    uint32_t size_ = 0;
    uint8_t check_ = 0;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_action_replay_detector(ScanEvents* events) {
    return make_two_width_detector(&kActionReplayRow, std::make_unique<ActionReplayFormat>(events), events);
}
