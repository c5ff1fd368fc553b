#include "families/two_width/ocean_new.h"

#include <algorithm>
#include <vector>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"
#include "families/two_width/freeload_and_clones.h"
#include "model/crc32.h"

const HeaderReading kOceanNewF4Reading = {LoaderFamily::kOceanNewF4, 6, 2, 4, 1, true, true};
const HeaderReading kOceanNewF1Reading = {LoaderFamily::kOceanNewF1, 5, 1, 3, kCheckAfterData, false, true};
const HeaderReading kOceanNewF2Reading = {LoaderFamily::kOceanNewF2, 5, 0, 2, kCheckAfterData, false, true};
const HeaderReading kFreeloadReading = {LoaderFamily::kFreeload, 4, 0, 2, kCheckAfterData, false, false};
const HeaderReading kHitloadReading = {LoaderFamily::kHitload, 4, 0, 2, kCheckAfterData, false, false};

const SharedSyncGroup kFreeloadSpeedGroup = {
    &kFreeload, {kOceanNewF4Reading, kOceanNewF1Reading, kOceanNewF2Reading, kFreeloadReading}, 4};
const SharedSyncGroup kOceanNewSlowGroup = {&kOceanNewSlow, {kOceanNewF1Reading, kHitloadReading, {}, {}}, 2};

namespace {

// F1 ends with up to eight stray pulses and a longer one: a byte more
// before the pulses stop.
constexpr size_t kStrayBytes = 1;
constexpr size_t kLongestHeader = 6;

// A reading's block in byte counts since the sync.
struct Span {
    bool sensible = false;  // end above start
    uint16_t start = 0;
    uint32_t size = 0;
    size_t data_end = 0;  // one past the last data byte
    size_t end = 0;       // one past the check byte, or the filler
};

class SharedSyncFormat final : public ListingFormat<> {
public:
    SharedSyncFormat(const SharedSyncGroup* group, ScanEvents* events) : ListingFormat(events), group_(group) {}

    void block_started(const BlockStart& start) override {
        ListingFormat::block_started(start);
        bytes_.clear();
        places_.clear();
        furthest_ = 0;
    }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        bytes_.push_back(value);
        places_.push_back(place);
        const size_t n = bytes_.size();
        if (n < kLongestHeader) return true;
        if (n == kLongestHeader) {
            for (size_t i = 0; i < group_->count; ++i) {
                const Span s = span_of(group_->readings[i]);
                if (s.sensible) furthest_ = std::max(furthest_, s.end + kStrayBytes);
            }
            if (furthest_ == 0) return false;  // no reading's addresses make sense
        }
        // The next block's pilot straight after this one's last byte.
        const uint8_t pilot = group_->row->pilot_byte;
        if (value == pilot && bytes_[n - 2] == pilot && list_ending_at(n - 2)) return false;
        if (n <= furthest_) return true;
        // Past the end of every reading: what followed is no part of it.
        settle(n);
        return false;
    }

    void block_broken(const BytePlace&) override { settle(bytes_.size()); }

private:
    Span span_of(const HeaderReading& r) const {
        Span s;
        const uint8_t* b = bytes_.data();
        s.start = static_cast<uint16_t>(b[r.start_at] | b[r.start_at + 1] << 8);
        uint32_t end = static_cast<uint32_t>(b[r.end_at] | b[r.end_at + 1] << 8);
        if (end == 0 && r.end_zero_is_top) end = 0x10000;
        if (end <= s.start) return s;
        s.sensible = true;
        s.size = end - s.start;
        s.data_end = r.header_bytes + s.size;
        s.end = r.pads_to_page ? s.data_end + ocean_new_filler_bytes(s.size)
                               : s.data_end + (r.check_at == kCheckAfterData ? 1 : 0);
        return s;
    }

    // The data read whole and its check there too.
    bool check_fits(const HeaderReading& r, const Span& s) const {
        const size_t check_at = r.check_at == kCheckAfterData ? s.data_end : r.check_at;
        if (bytes_.size() <= check_at || bytes_.size() < s.data_end) return false;
        uint8_t x = 0;
        for (size_t i = r.header_bytes; i < s.data_end; ++i) x ^= bytes_[i];
        return x == bytes_[check_at];
    }

    // The first reading whose check fits and whose block is `n` bytes
    // long (F4: with its filler or without it).
    bool list_ending_at(size_t n) {
        for (size_t i = 0; i < group_->count; ++i) {
            const HeaderReading& r = group_->readings[i];
            const Span s = span_of(r);
            if (!s.sensible || (n != s.end && !(r.pads_to_page && n == s.data_end)) || !check_fits(r, s)) continue;
            list_reading(r, s, n, CheckState::kFits);
            return true;
        }
        return false;
    }

    // The pulses gave `n` bytes: the first reading whose check fits and
    // that ends there (give or take stray pulses), else the first that
    // ends there with its check failing, else the last reading as far as
    // it goes.
    void settle(size_t n) {
        if (n < kLongestHeader) return;  // too short for a header, a byte of data and a check
        for (const bool fits : {true, false}) {
            for (size_t i = 0; i < group_->count; ++i) {
                const HeaderReading& r = group_->readings[i];
                const Span s = span_of(r);
                const size_t shortest = r.pads_to_page ? s.data_end : s.end;
                if (!s.sensible || n < shortest || n > s.end + kStrayBytes || check_fits(r, s) != fits) continue;
                list_reading(r, s, std::min(n, s.end), fits ? CheckState::kFits : CheckState::kFails);
                return;
            }
        }
        const HeaderReading& last = group_->readings[group_->count - 1];
        const Span s = span_of(last);
        if (!s.sensible) return;
        if (n < s.end) {
            list_reading(last, s, n, CheckState::kFails);
            return;
        }
        list_reading(last, s, s.end, check_fits(last, s) ? CheckState::kFits : CheckState::kFails);
    }

    // The block of `r`'s reading, the first `n` bytes since the sync.
    void list_reading(const HeaderReading& r, const Span& s, size_t n, CheckState check) {
        TapeBlock block = own_load_block(r.family, start_, places_[n - 1], s.start, s.size);
        const size_t data_end = std::min(n, s.data_end);
        const size_t size = data_end > r.header_bytes ? data_end - r.header_bytes : 0;
        copy_payload(&block, bytes_.data() + r.header_bytes, size, keep_payloads());
        block.check = check;
        if (n < s.data_end + (r.check_at == kCheckAfterData ? 1 : 0)) block.remark = "cut short";
        list(std::move(block));
    }

    const SharedSyncGroup* group_;
    std::vector<uint8_t> bytes_;  // since the sync
    std::vector<BytePlace> places_;
    size_t furthest_ = 0;  // bytes past which no reading's block runs
};

}  // namespace

std::unique_ptr<FamilyDetector> make_shared_sync_detector(const SharedSyncGroup& group, ScanEvents* events) {
    return make_two_width_detector(group.row, std::make_unique<SharedSyncFormat>(&group, events), events);
}

std::unique_ptr<FamilyDetector> make_ocean_new_slow_detector(ScanEvents* events) {
    return make_shared_sync_detector(kOceanNewSlowGroup, events);
}
