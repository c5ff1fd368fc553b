#include "families/boot_keyed/burner.h"

#include "decoding/two_width/boot_keyed_reader.h"
#include "decoding/payload_format.h"
#include "decoding/scan_events.h"

namespace {

// Pilot and sync bytes come from the boot header; the two kinds differ in
// their 0 pulse. Stray ±15% and slow drift stay well inside [min_pulse,
// max_pulse].
constexpr TwoWidthFamily burner_widths(LoaderFamily family, const char* name, uint8_t zero_pulse) {
    //                          0, 1, threshold          order                pilot            sync  [min, max]
    return two_width_row(family, name, {zero_pulse, 0x42, 0x30}, BitOrder::kLsbFirst, byte_pilot(0, 30), {0}, {0x10, 0x64});
}

}  // namespace

const TwoWidthFamily kBurnerWidths = burner_widths(LoaderFamily::kBurner, "Burner", 0x22);
const TwoWidthFamily kBurnerMastertronicWidths =
    burner_widths(LoaderFamily::kBurnerMastertronic, "Burner (Mastertronic)", 0x23);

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
    const TwoWidthFamily& widths =
        parameters.family == LoaderFamily::kBurner ? kBurnerWidths : kBurnerMastertronicWidths;
    return boot_keyed_row(widths, parameters.msb_first, parameters.pilot_byte, parameters.sync_byte);
}

namespace {

// After the sync: start, end (exclusive), end - start data bytes, and for
// the variant the marker and exec address.
class BurnerFormat final : public PayloadFormat {
public:
    using Parameters = BurnerParameters;
    using PayloadFormat::PayloadFormat;
    void set_parameters(const BurnerParameters& parameters) { family_ = parameters.family; }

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

    void block_broken(const BytePlace& last) override {
        if (count_ >= 4 && size_ > 0) add(false, last);
    }

private:
    void add(bool whole, const BytePlace& end) {
        TapeBlock block = load_block(family_, end, start_address_);
        // No check byte: a block cut short is the only failure there is.
        block.check = whole ? CheckState::kNone : CheckState::kFails;
        if (!whole) block.remark = "cut short";
        list(std::move(block));
    }

    LoaderFamily family_ = LoaderFamily::kBurner;
    uint8_t addresses_[4] = {};
    uint16_t start_address_ = 0;
};

bool parameters_in_boot(const BootFile& boot, BurnerParameters* parameters) {
    return boot.has_header && burner_parameters(boot.header, parameters);
}

}  // namespace

// Reads nothing until a boot header names the loader's bytes; a later ROM
// header that names none turns it off again.
std::unique_ptr<FamilyDetector> make_burner_detector(ScanEvents* events) {
    return std::make_unique<BootKeyedTwoWidthReader<BurnerFormat>>(events, parameters_in_boot, burner_row);
}
