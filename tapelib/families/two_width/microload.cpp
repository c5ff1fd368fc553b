#include "families/two_width/plug_ins.h"

#include <vector>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"
#include "model/petscii.h"

namespace {

// Bytes a block may run on past its check (a trailer).
constexpr size_t kTrailerBytes = 64;
// The longest block worth reading: 64 KiB of data, the largest header, the
// check and a trailer.
constexpr size_t kMaxBytes = 0x10000 + 8 + kTrailerBytes;

class MicroloadFormat final : public ListingFormat<> {
public:
    MicroloadFormat(ScanEvents* events, bool f2) : ListingFormat(events), f2_(f2) {}

    void block_started(const BlockStart& start) override {
        ListingFormat::block_started(start);
        bytes_.clear();
        places_.clear();
    }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        bytes_.push_back(value);
        places_.push_back(place);
        if (bytes_.size() < kMaxBytes) return true;
        block_broken(place);
        return false;
    }

    void block_broken(const BytePlace&) override {
        if (f2_) {
            listed_ = read_as(LoaderFamily::kRainbowArtsF2, 3, false) || read_as(LoaderFamily::kRainbowArtsF2, 3, true);
            return;
        }
        // Microload and Rainbow Arts F1 differ by F1's block number first:
        // the reading whose check fits, else the one whose size fits.
        listed_ = read_as(LoaderFamily::kMicroload, 0, false) || read_as(LoaderFamily::kRainbowArtsF1, 1, false) ||
                  read_as(LoaderFamily::kMicroload, 0, true) || read_as(LoaderFamily::kRainbowArtsF1, 1, true);
    }

private:
    // `lead` bytes before the start address. False where the block does
    // not end where its size says, or its check does not come out as asked.
    bool read_as(LoaderFamily family, size_t lead, bool failing) {
        const size_t count = bytes_.size();
        if (count < lead + 5) return false;
        const uint8_t* b = bytes_.data();
        const uint16_t start = static_cast<uint16_t>(b[lead] | b[lead + 1] << 8);
        const uint32_t field = static_cast<uint32_t>(b[lead + 2] | b[lead + 3] << 8);
        if (field == 0) return false;
        const size_t size = 0x10000u - field;
        if (start + size > 0x10000) return false;
        const size_t from = lead + 4;
        const size_t length = from + size + 1;
        if (count < length || count - length > kTrailerBytes) return false;
        uint8_t check = 0;
        for (size_t i = from; i < from + size; ++i) check ^= b[i];
        const bool fits = check == b[from + size];
        if (fits == failing) return false;
        TapeBlock block = own_load_block(family, start_, places_[length - 1], start, static_cast<uint32_t>(size));
        copy_payload(&block, b + from, size, keep_payloads());
        block.check = fits ? CheckState::kFits : CheckState::kFails;
        if (family == LoaderFamily::kRainbowArtsF2) {
            block.has_name = true;
            block.name = tape_name_to_ascii(b, 3);
        }
        list(std::move(block));
        return true;
    }

    bool f2_;
    std::vector<uint8_t> bytes_;
    std::vector<BytePlace> places_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_microload_detector(ScanEvents* events) {
    return make_two_width_detector(&kMicroloadRow, std::make_unique<MicroloadFormat>(events, false), events);
}

std::unique_ptr<FamilyDetector> make_rainbow_arts_f2_detector(ScanEvents* events) {
    return make_two_width_detector(&kRainbowArtsF2Row, std::make_unique<MicroloadFormat>(events, true), events);
}
