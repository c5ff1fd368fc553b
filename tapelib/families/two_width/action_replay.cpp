#include "families/two_width/action_replay.h"

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "model/crc32.h"
#include "decoding/scan_events.h"
#include "decoding/two_width_decoder.h"

namespace {

class ActionReplayFormat final : public BlockFormat {
public:
    explicit ActionReplayFormat(ScanEvents* events) : events_(events) {}

    void attach(TwoWidthDecoder* decoder) override { decoder_ = decoder; }

    void block_started(const BlockStart& start) override {
        start_ = start;
        got_ = 0;
        size_ = 0;
        check_ = 0;
        listed_ = false;
        crc_.clear();
        crc_.keep_bytes(events_->keep_payloads);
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
        list(place);
        return false;
    }

    void block_broken(const BytePlace& last) override {
        // The data cut short by a dropout: the header still names the load.
        if (got_ == kActionReplayHeaderBytes && size_ > 0) list(last);
    }

    bool lists_block() const override { return listed_; }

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

    void list(const BytePlace& end) {
        listed_ = true;
        TapeBlock header;
        header.family = LoaderFamily::kActionReplay;
        header.kind = BlockKind::kHeader;
        header.starts_load = true;
        place_block(&header, start_, header_end_);
        header.has_range = true;
        header.range_start = start_address_;
        header.range_end = static_cast<uint16_t>(start_address_ + size_);
        add_block(events_, std::move(header));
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
        add_block(events_, std::move(data));
    }

    ScanEvents* events_;
    TwoWidthDecoder* decoder_ = nullptr;
    BlockStart start_;
    size_t got_ = 0;
    uint8_t header_[kActionReplayHeaderBytes] = {};
    BytePlace header_end_;
    uint16_t start_address_ = 0;
    uint32_t size_ = 0;
    uint8_t check_ = 0;
    bool listed_ = false;
    Crc32Buffer crc_;
};

}  // namespace

// Stray ±15% and slow drift at either speed stay inside [min_pulse, max_pulse].
const TwoWidthFamily kActionReplayRow = {
    .family = LoaderFamily::kActionReplay,
    .name = "Action Replay",
    .zero_pulse = 0x23,
    .one_pulse = 0x53,
    .threshold = 0x3A,
    .msb_first = false,
    .pilot_byte = 0,
    .min_pilot_bytes = 0,
    .sync = {0x52, 0x42},
    .sync_length = 2,
    .min_pulse = 0x0C,
    .max_pulse = 0x70,
    .pilot_kind = PilotKind::kOneBits,
    .min_pilot_bits = 1500,
};

std::unique_ptr<FamilyDetector> make_action_replay_detector(ScanEvents* events) {
    return make_two_width_detector(&kActionReplayRow, std::make_unique<ActionReplayFormat>(events), events);
}
