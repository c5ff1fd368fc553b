#include "families/two_width/mega_save.h"

#include <array>
#include <vector>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/two_width_decoder.h"
#include "model/crc32.h"

namespace {

constexpr TwoWidthFamily mega_save_row(const char* name, uint8_t zero, uint8_t one, uint8_t threshold,
                                       uint8_t min_pulse, uint8_t max_pulse) {
    TwoWidthFamily row;
    row.family = LoaderFamily::kMegaSave;
    row.name = name;
    row.zero_pulse = zero;
    row.one_pulse = one;
    row.threshold = threshold;
    row.msb_first = true;
    row.pilot_byte = kMegaSavePilotByte;
    row.min_pilot_bytes = 50;
    for (size_t i = 0; i < kMegaSaveRowSyncBytes; ++i) row.sync[i] = static_cast<uint8_t>(kMegaSavePilotByte + 1 + i);
    row.sync_length = kMegaSaveRowSyncBytes;
    row.min_pulse = min_pulse;
    row.max_pulse = max_pulse;
    return row;
}

}  // namespace

// Pulses out of range end a block: each speed's range reaches halfway to
// its neighbours' widths and no further than jitter needs.
const TwoWidthFamily kMegaSaveRows[kMegaSaveSpeeds] = {
    mega_save_row("Mega-Save T1", 0x1A, 0x28, 0x20, 0x0C, 0x3C),
    mega_save_row("Mega-Save T2", 0x26, 0x36, 0x2D, 0x12, 0x50),
    mega_save_row("Mega-Save T3", 0x36, 0x47, 0x3E, 0x1A, 0x68),
    mega_save_row("Mega-Save T4", 0x56, 0xA9, 0x6B, 0x28, 0xF0),
};

namespace {

// Bytes after the row's sync: the rest of the rising run, then the marker.
constexpr size_t kRunRest = kMegaSaveRunBytes - kMegaSaveRowSyncBytes;
constexpr size_t kHeaderAt = kRunRest + 1;
constexpr size_t kDataAt = kHeaderAt + kMegaSaveHeaderBytes;

class MegaSaveFormat final : public BlockFormat {
public:
    explicit MegaSaveFormat(ScanEvents* events) : events_(events) {}

    void block_started(const BlockStart& start) override {
        start_ = start;
        listed_ = false;
        count_ = 0;
        size_ = 0;
        xor_ = 0;
        crc_.clear();
        crc_.keep_bytes(events_->keep_payloads);
    }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        const size_t index = count_++;
        if (index < kRunRest) return value == static_cast<uint8_t>(kMegaSavePilotByte + 1 + kMegaSaveRowSyncBytes + index);
        if (index == kRunRest) return value != 0;  // the marker
        if (index < kDataAt) {
            header_[index - kHeaderAt] = value;
            if (index + 1 < kDataAt) return true;
            const uint32_t start = field(0);
            const uint32_t end = field(2);
            if (end <= start) return false;
            size_ = end - start;
            return true;
        }
        if (index < kDataAt + size_) {
            crc_.add(value);
            xor_ ^= value;
            return true;
        }
        list(place, value == xor_ ? CheckState::kFits : CheckState::kFails, false);
        return false;
    }

    void block_broken(const BytePlace& last) override {
        if (count_ > kDataAt) list(last, CheckState::kFails, true);
    }

    bool lists_block() const override { return listed_; }

private:
    uint16_t field(size_t at) const { return static_cast<uint16_t>(header_[at] | header_[at + 1] << 8); }

    void list(const BytePlace& end, CheckState check, bool cut) {
        TapeBlock block;
        block.family = LoaderFamily::kMegaSave;
        block.kind = BlockKind::kBlock;
        block.starts_load = true;
        place_block(&block, start_, end);
        block.has_address = true;
        block.start_address = field(0);
        take_payload(&block, &crc_);
        block.check = check;
        block.has_range = true;
        block.range_start = field(0);
        block.range_end = field(2);
        if (cut) block.remark = "cut short";
        listed_ = true;
        add_block(events_, std::move(block));
    }

    ScanEvents* events_;
    bool listed_ = false;
    BlockStart start_;
    size_t count_ = 0;
    uint8_t header_[kMegaSaveHeaderBytes] = {};
    size_t size_ = 0;
    uint8_t xor_ = 0;
    Crc32Buffer crc_;
};

// The four speeds' decoders side by side, each with its format.
class MegaSaveDetector final : public FamilyDetector {
public:
    explicit MegaSaveDetector(ScanEvents* events) {
        for (size_t i = 0; i < kMegaSaveSpeeds; ++i) {
            speeds_[i] = make_two_width_detector(&kMegaSaveRows[i], std::make_unique<MegaSaveFormat>(events), events);
        }
    }
    void steps(const PulseWindow& window, uint64_t from, uint64_t end) override {
        for (auto& speed : speeds_) speed->steps(window, from, end);
    }
    void finish(size_t end_offset, uint64_t end_cycles) override {
        for (auto& speed : speeds_) speed->finish(end_offset, end_cycles);
    }

private:
    std::array<std::unique_ptr<FamilyDetector>, kMegaSaveSpeeds> speeds_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_mega_save_detector(ScanEvents* events) {
    return std::make_unique<MegaSaveDetector>(events);
}
