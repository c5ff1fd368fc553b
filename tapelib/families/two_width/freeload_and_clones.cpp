/*
 * Reads every loader whose blocks are a header, the data and its XOR, with one format per group.
 * block_started picks the group's layout from the pilot's pulse widths. take_byte fills the header
 * and derives the size from its start and end, then feeds data bytes to the CRC and the XOR and
 * compares the check byte. Layouts with a $FF trailer take one byte more before the block is
 * listed. block_broken lists blocks whose pulses stopped after the header.
 */
#include "families/two_width/freeload_and_clones.h"

#include <string>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "model/crc32.h"
#include "model/petscii.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"
#include "families/two_width/ocean_new.h"

const XorBlockGroup kFreeloadGroup = {&kFreeload, {{LoaderFamily::kFreeload}, {}}, 1};
const XorBlockGroup kUsGoldGroup = {&kUsGold, {{LoaderFamily::kUsGold, 20, 16, 18, 0}, {}}, 1};
// Ace of Aces when the pilot's long pulse is under 2.2 times its short one; otherwise Rasterload,
// with a 4-byte header whose end address is inclusive and a $FF trailer.
const XorBlockGroup kAceOfAcesGroup = {
    &kAceOfAcesRasterload,
    {{LoaderFamily::kAceOfAces, 20, 0, 2, 4, false, false, 0, 220}, {LoaderFamily::kRasterload, 4, 0, 2, kNoName, true, true}},
    2,
};
// Virgin when the pilot's mean long pulse is under $40 TAP units, else Hi-Tec; both take an 8-byte
// header with the start at 2 and the end at 4.
const XorBlockGroup kVirginGroup = {
    &kVirginHiTec,
    {{LoaderFamily::kVirgin, 8, 2, 4, kNoName, false, false, 0x40}, {LoaderFamily::kHiTec, 8, 2, 4}},
    2,
};
const XorBlockGroup kFirebirdGroup = {&kFirebird, {{LoaderFamily::kFirebird}, {}}, 1};

namespace {

// Large enough for the 20-byte headers of US Gold and Ace of Aces, the longest here.
constexpr size_t kMaxHeaderBytes = 20;

class XorBlockFormat final : public ListingFormat<> {
public:
    XorBlockFormat(const XorBlockGroup* group, ScanEvents* events) : ListingFormat(events), group_(group) {}

    void block_started(const BlockStart& start) override {
        ListingFormat::block_started(start);
        // The last layout is the fallback; the loop tries each earlier one in order and takes the
        // first whose limits fit.
        layout_ = &group_->layouts[group_->layout_count - 1];
        for (size_t i = 0; i + 1 < group_->layout_count; ++i) {
            const XorBlockLayout& l = group_->layouts[i];
            // Widths come scaled by 256, so a limit of $40 units means long_width256 must stay
            // under 16384.
            const bool width_fits = l.long_below == 0 || start.long_width256 < 256 * l.long_below;
            // With ratio_below 220, a long width of $30 against a short one of $18 is 2.0 times it
            // and fits. The 64-bit product keeps the multiplication from overflowing.
            const bool ratio_fits = l.ratio_below == 0 || 100 * int64_t{start.long_width256} <
                                                              int64_t{l.ratio_below} * start.short_width256;
            if (width_fits && ratio_fits) {
                layout_ = &group_->layouts[i];
                break;
            }
        }
        count_ = 0;
        size_ = 0;
        xor_ = 0;
        after_check_ = false;
    }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        const size_t index = count_++;
        const XorBlockLayout& l = *layout_;
        if (index < l.header_bytes) {
            header_[index] = value;
            // On the last header byte, the block goes on only if the addresses give a positive
            // size.
            return index + 1 < l.header_bytes || addresses_make_sense();
        }
        if (after_check_) {
            // A $FF stretches the block to cover it; any other byte leaves its end at the check
            // byte and is not part of the block.
            add(CheckState::kNone, value == 0xFF ? place : check_end_);
            return false;
        }
        if (index < l.header_bytes + size_) {
            crc_.add(value);
            xor_ ^= value;
            return true;
        }
        check_ = value == xor_ ? CheckState::kFits : CheckState::kFails;
        if (l.ff_trailer) {
            after_check_ = true;
            check_end_ = place;
            return true;
        }
        // Without a trailer the check byte ends the block.
        add(CheckState::kNone, place);
        return false;
    }

    void block_broken(const BytePlace& last) override {
        if (after_check_) {
            add(CheckState::kNone, check_end_);
        } else if (count_ > layout_->header_bytes) {
            check_ = CheckState::kFails;
            add(CheckState::kFails, last);
        }
    }

private:
    uint16_t field(size_t at) const { return static_cast<uint16_t>(header_[at] | header_[at + 1] << 8); }

    bool addresses_make_sense() {
        const uint32_t start = field(layout_->start_at);
        // With an inclusive end, a start of $0801 and an end of $08FF give $FF bytes.
        const uint32_t end = field(layout_->end_at) + (layout_->end_inclusive ? 1u : 0u);
        // An end at or below the start refuses the header, so size_ is never 0 for a taken block.
        if (end <= start) return false;
        size_ = end - start;
        return true;
    }

    // `cut` is kFails for a block the pulses stopped short of its check.
    void add(CheckState cut, const BytePlace& end) {
        TapeBlock block = own_load_block(layout_->family, start_, end, field(layout_->start_at),
                                         static_cast<uint32_t>(size_));
        take_payload(&block, &crc_);
        block.check = check_;
        if (layout_->name_at != kNoName) {
            block.has_name = true;
            block.name = tape_name_to_ascii(header_ + layout_->name_at, kTapeNameLength);
        }
        if (cut == CheckState::kFails) block.remark = "cut short";
        list(std::move(block));
    }

    const XorBlockGroup* group_;
    const XorBlockLayout* layout_ = nullptr;
    size_t count_ = 0;
    uint8_t header_[kMaxHeaderBytes] = {};
    size_t size_ = 0;
    uint8_t xor_ = 0;
    CheckState check_ = CheckState::kNone;
    bool after_check_ = false;
    BytePlace check_end_;
};

std::unique_ptr<FamilyDetector> make(const XorBlockGroup& group, ScanEvents* events) {
    return make_two_width_detector(group.row, std::make_unique<XorBlockFormat>(&group, events), events);
}

}  // namespace

// Ocean New F1, F2 and F4 share Freeload's pulses, pilot and sync: one
// decoder reads all four, trying each header (ocean_new.h).
std::unique_ptr<FamilyDetector> make_freeload_detector(ScanEvents* events) {
    return make_shared_sync_detector(kFreeloadSpeedGroup, events);
}
std::unique_ptr<FamilyDetector> make_us_gold_detector(ScanEvents* events) { return make(kUsGoldGroup, events); }
std::unique_ptr<FamilyDetector> make_ace_of_aces_detector(ScanEvents* events) { return make(kAceOfAcesGroup, events); }
std::unique_ptr<FamilyDetector> make_virgin_detector(ScanEvents* events) { return make(kVirginGroup, events); }
std::unique_ptr<FamilyDetector> make_firebird_detector(ScanEvents* events) { return make(kFirebirdGroup, events); }
