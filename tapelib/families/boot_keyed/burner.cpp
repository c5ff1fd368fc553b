#include "families/boot_keyed/burner.h"

#include <string>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/boot_keyed_reader.h"
#include "model/crc32.h"
#include "decoding/scan_events.h"
#include "decoding/two_width_decoder.h"

// Pilot and sync bytes come from the boot header; these rows give the
// widths, threshold and pilot length. Stray ±15% and slow drift stay
// well inside [min_pulse, max_pulse].
const TwoWidthFamily kBurnerWidths = {
    .family = LoaderFamily::kBurner,
    .name = "Burner",
    .zero_pulse = 0x22,
    .one_pulse = 0x42,
    .threshold = 0x30,
    .msb_first = false,
    .pilot_byte = 0,
    .min_pilot_bytes = 30,
    .sync = {0},
    .sync_length = 1,
    .min_pulse = 0x10,
    .max_pulse = 0x64,
};
const TwoWidthFamily kBurnerMastertronicWidths = {
    .family = LoaderFamily::kBurnerMastertronic,
    .name = "Burner (Mastertronic)",
    .zero_pulse = 0x23,
    .one_pulse = 0x42,
    .threshold = 0x30,
    .msb_first = false,
    .pilot_byte = 0,
    .min_pilot_bytes = 30,
    .sync = {0},
    .sync_length = 1,
    .min_pulse = 0x10,
    .max_pulse = 0x64,
};

bool burner_parameters(const uint8_t header[192], BurnerParameters* parameters) {
    for (const BurnerLayout& layout : kBurnerLayouts) {
        const uint8_t order = header[layout.order] ^ kBurnerKey;
        if (order != kBurnerRol && order != kBurnerRor) continue;
        parameters->family = layout.family;
        parameters->msb_first = order == kBurnerRol;
        parameters->pilot_byte = header[layout.pilot] ^ kBurnerKey;
        parameters->sync_byte = header[layout.sync] ^ kBurnerKey;
        return true;
    }
    return false;
}

TwoWidthFamily burner_row(const BurnerParameters& parameters) {
    TwoWidthFamily row =
        parameters.family == LoaderFamily::kBurner ? kBurnerWidths : kBurnerMastertronicWidths;
    row.msb_first = parameters.msb_first;
    row.pilot_byte = parameters.pilot_byte;
    row.sync[0] = parameters.sync_byte;
    row.sync_length = 1;
    return row;
}

namespace {

bool same_burner(const BurnerParameters& a, const BurnerParameters& b) {
    return a.family == b.family && a.msb_first == b.msb_first && a.pilot_byte == b.pilot_byte &&
           a.sync_byte == b.sync_byte;
}

// After the sync: start, end (exclusive), end - start data bytes, and for
// the variant the marker and exec address.
class BurnerFormat final : public BlockFormat {
public:
    explicit BurnerFormat(ScanEvents* events) : events_(events) {}
    void set_family(LoaderFamily family) { family_ = family; }

    void block_started(const BlockStart& start) override {
        start_ = start;
        listed_ = false;
        count_ = 0;
        size_ = 0;
        crc_.clear();
        crc_.keep_bytes(events_->keep_payloads);
    }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        const size_t index = count_++;
        if (index < 4) {
            addresses_[index] = value;
            if (index < 3) return true;
            start_address_ = static_cast<uint16_t>(addresses_[0] | addresses_[1] << 8);
            const uint16_t end = static_cast<uint16_t>(addresses_[2] | addresses_[3] << 8);
            // An end at or below the start is no block of this loader.
            if (end <= start_address_) return false;
            size_ = static_cast<size_t>(end - start_address_);
            return true;
        }
        if (index < 4 + size_) crc_.add(value);
        const size_t whole = 4 + size_ + (family_ == LoaderFamily::kBurner ? 0 : kBurnerMarkerBytes);
        if (count_ < whole) return true;
        add(true, place);
        return false;
    }

    bool lists_block() const override { return listed_; }

    void block_broken(const BytePlace& last) override {
        if (count_ >= 4 && size_ > 0) add(false, last);
    }

private:
    void add(bool whole, const BytePlace& end) {
        TapeBlock block;
        block.family = family_;
        block.kind = BlockKind::kBlock;
        block.starts_load = true;  // every block is loaded on its own
        place_block(&block, start_, end);
        block.has_address = true;
        block.start_address = start_address_;
        take_payload(&block, &crc_);
        // No check byte: a block cut short is the only failure there is.
        block.check = whole ? CheckState::kNone : CheckState::kFails;
        if (!whole) block.remark = "cut short";
        listed_ = true;
        add_block(events_, std::move(block));
    }

    ScanEvents* events_;
    bool listed_ = false;  // the block since the last start was added
    LoaderFamily family_ = LoaderFamily::kBurner;
    BlockStart start_;
    size_t count_ = 0;
    uint8_t addresses_[4] = {};
    uint16_t start_address_ = 0;
    size_t size_ = 0;
    Crc32Buffer crc_;
};

// Reads nothing until a boot header names the loader's bytes; a later ROM
// header that names none turns it off again.
struct BurnerKeys {
    using Parameters = BurnerParameters;
    using Format = BurnerFormat;
    static bool parameters_from(const BootFile& boot, BurnerParameters* parameters) {
        return boot.has_header && burner_parameters(boot.header, parameters);
    }
    static bool same(const BurnerParameters& a, const BurnerParameters& b) { return same_burner(a, b); }
    static TwoWidthFamily row(const BurnerParameters& parameters) { return burner_row(parameters); }
    static void configure(BurnerFormat* format, const BurnerParameters& parameters) {
        format->set_family(parameters.family);
    }
};

}  // namespace

std::unique_ptr<FamilyDetector> make_burner_detector(ScanEvents* events) {
    return std::make_unique<BootKeyedTwoWidthReader<BurnerKeys>>(events);
}
