#include "families/boot_keyed/enigma.h"

#include <algorithm>

#include "decoding/payload_format.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"
#include "model/crc32.h"

// The decoder takes any pilot of 255 bytes or more; the format wants
// kEnigmaMinPilotBytes.
//  0, 1, threshold       order                pilot                  sync    [min, max]
const TwoWidthFamily kEnigma = two_width_row(LoaderFamily::kEnigma, "Enigma",
    {0x24, 0x42, 0x2C},   BitOrder::kMsbFirst, byte_pilot(0x40, 255), {0x5A}, {0x10, 0x60});

namespace {

uint16_t word_at(const std::vector<uint8_t>& data, size_t at) {
    return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
}

// The page count the two-page and one-page calls load.
constexpr uint32_t kPage = 0x100;

}  // namespace

bool enigma_first_file(const std::vector<uint8_t>& boot, EnigmaFirstFile* first) {
    // Start low byte at 4, high byte at 8 in every shape.
    const auto start_at = [&](size_t at) { return static_cast<uint16_t>(boot[at + 4] | boot[at + 8] << 8); };
    size_t at = find_code(boot, kEnigmaTwoPageCall);
    if (at != kNoMatch) {
        const bool three = crc32_update(0, boot.data(), boot.size()) == kEnigmaThreePageBootCrc;
        first->range.start = start_at(at);
        first->range.end = first->range.start + (three ? 3 : 2) * kPage;
        const size_t jump = at + kEnigmaTwoPageCall.length;
        first->has_entry = jump + 3 <= boot.size() &&
                           (boot[jump] == kEnigmaJumpIndirect || boot[jump] == kEnigmaJumpDirect);
        if (first->has_entry) {
            first->entry_vector = boot[jump] == kEnigmaJumpIndirect;
            first->entry = word_at(boot, jump + 1);
        }
        return true;
    }
    at = find_code(boot, kEnigmaOnePageCall);
    if (at != kNoMatch) {
        first->range.start = start_at(at);
        first->range.end = first->range.start + kPage;
        first->has_entry = true;
        first->entry_vector = true;
        first->entry = word_at(boot, at + 18);
        return true;
    }
    at = find_code(boot, kEnigmaRangedCall);
    if (at != kNoMatch) {
        first->range.start = start_at(at);
        first->range.end = static_cast<uint32_t>(boot[at + 12] | boot[at + 14] << 8);
        first->has_entry = true;
        first->entry_vector = true;
        first->entry = word_at(boot, at + 19);
        return true;
    }
    return false;
}

std::vector<EnigmaRange> enigma_later_files(const EnigmaFirstFile& first, const std::vector<uint8_t>& file1) {
    // The entry point, where the boot names one inside the file; else the
    // file's start.
    size_t from = 0;
    const auto inside = [&](uint32_t address, size_t bytes) {
        return address >= first.range.start && address - first.range.start + bytes <= file1.size();
    };
    if (first.has_entry) {
        uint32_t entry = first.entry;
        if (first.entry_vector) entry = inside(entry, 2) ? word_at(file1, entry - first.range.start) : 0x10000;
        if (inside(entry, 1)) from = entry - first.range.start;
    }
    std::vector<EnigmaRange> ranges;
    for (;;) {
        const size_t plain = find_code(file1, kEnigmaLoadCall, from);
        const size_t xy = find_code(file1, kEnigmaLoadCallXy, from);
        const size_t at = std::min(plain, xy);
        if (at == kNoMatch) break;
        // Start low at 1, end low at 9 and high at 11 in both; start high
        // at 5 (LDA) or 3 (LDX).
        const uint8_t start_high = at == plain ? file1[at + 5] : file1[at + 3];
        EnigmaRange range;
        range.start = static_cast<uint16_t>(file1[at + 1] | start_high << 8);
        range.end = static_cast<uint32_t>(file1[at + 9] | file1[at + 11] << 8);
        ranges.push_back(range);
        from = at + kEnigmaLoadCall.length;
    }
    return ranges;
}

namespace {

// A file's bytes: as many as its range holds where that is known, else up
// to the first pulse that makes no bit.
class EnigmaFormat final : public PayloadFormat {
public:
    using PayloadFormat::PayloadFormat;

    // A new boot file: its files are counted from 1 again.
    void boot_file(const std::vector<uint8_t>& data) {
        first_known_ = enigma_first_file(data, &first_);
        later_.clear();
        files_ = 0;
    }

    void block_started(const BlockStart& start) override {
        PayloadFormat::block_started(start);
        ours_ = start.pilot_pulses >= 8 * kEnigmaMinPilotBytes;
        has_range_ = false;
        if (files_ == 0 && first_known_) {
            range_ = first_.range;
            has_range_ = true;
        } else if (files_ > 0 && files_ - 1 < later_.size()) {
            range_ = later_[files_ - 1];
            has_range_ = true;
        }
        // A range the loader cannot mean leaves the file's bytes to the pulses.
        if (has_range_ && (range_.end <= range_.start || range_.end > 0x10000)) has_range_ = false;
        size_ = has_range_ ? range_.end - range_.start : 0;
        file1_.clear();
    }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        if (!ours_) return false;
        ++count_;
        crc_.add(value);
        if (files_ == 0 && first_known_) file1_.push_back(value);
        if (!has_range_ || count_ < size_) return true;
        add(CheckState::kNone, place);
        return false;
    }

    void block_broken(const BytePlace& last) override {
        if (!ours_ || count_ == 0) return;
        add(has_range_ ? CheckState::kFails : CheckState::kNone, last);
    }

private:
    void add(CheckState check, const BytePlace& end) {
        // Every file has a pilot of its own.
        TapeBlock block = load_block(LoaderFamily::kEnigma, end, has_range_ ? range_.start : 0);
        block.has_address = has_range_;
        if (has_range_) {
            block.has_range = true;
            block.range_start = range_.start;
            block.range_end = static_cast<uint16_t>(range_.end);
        }
        // No check byte: a file cut short of its range is the only failure.
        block.check = check;
        if (check == CheckState::kFails) block.remark = "cut short";
        list(std::move(block));
        if (files_ == 0 && first_known_) later_ = enigma_later_files(first_, file1_);
        ++files_;
    }

    bool first_known_ = false;
    EnigmaFirstFile first_;
    std::vector<EnigmaRange> later_;
    size_t files_ = 0;  // read since the boot file
    std::vector<uint8_t> file1_;

    bool ours_ = false;  // the pilot was long enough
    bool has_range_ = false;
    EnigmaRange range_;
};

// Read whatever boot file came before (the pilot's length names the
// loader); the boot file, where it holds the loader's call, gives the
// addresses.
class EnigmaDetector final : public FamilyDetector {
public:
    explicit EnigmaDetector(ScanEvents* events) : events_(events), format_(events) {
        decoder_.start(&kEnigma, &format_, events, nullptr);
    }

    void steps(const PulseWindow& window, uint64_t from, uint64_t end) override {
        if (boot_file_changed(events_->boot, &boot_key_)) format_.boot_file(events_->boot.data);
        decoder_.steps(window, from, end);
    }

    void finish(size_t end_offset, uint64_t) override { decoder_.finish(end_offset); }

private:
    ScanEvents* events_;
    EnigmaFormat format_;
    TwoWidthDecoder decoder_;
    size_t boot_key_ = 0;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_enigma_detector(ScanEvents* events) {
    return std::make_unique<EnigmaDetector>(events);
}
