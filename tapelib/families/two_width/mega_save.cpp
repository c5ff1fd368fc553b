#include "families/two_width/plug_ins.h"

#include <array>
#include <vector>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/two_width_decoder.h"
#include "model/crc32.h"

namespace {

// Bytes after the row's sync: the rest of the rising run, then the marker.
constexpr size_t kRunRest = kMegaSaveRunBytes - kMegaSaveRowSyncBytes;
constexpr size_t kHeaderAt = kRunRest + 1;
constexpr size_t kDataAt = kHeaderAt + kMegaSaveHeaderBytes;

class MegaSaveFormat final : public ListingFormat {
public:
    explicit MegaSaveFormat(ScanEvents* events) : ListingFormat(events) {}

    void block_started(const BlockStart& start) override {
        ListingFormat::block_started(start);
        count_ = 0;
        size_ = 0;
        xor_ = 0;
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
        list_load(place, value == xor_ ? CheckState::kFits : CheckState::kFails, false);
        return false;
    }

    void block_broken(const BytePlace& last) override {
        if (count_ > kDataAt) list_load(last, CheckState::kFails, true);
    }

private:
    uint16_t field(size_t at) const { return static_cast<uint16_t>(header_[at] | header_[at + 1] << 8); }

    void list_load(const BytePlace& end, CheckState check, bool cut) {
        TapeBlock block = own_load_block(LoaderFamily::kMegaSave, start_, end, field(0), static_cast<uint32_t>(size_));
        take_payload(&block, &crc_);
        block.check = check;
        if (cut) block.remark = "cut short";
        list(std::move(block));
    }

    size_t count_ = 0;
    uint8_t header_[kMegaSaveHeaderBytes] = {};
    size_t size_ = 0;
    uint8_t xor_ = 0;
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
