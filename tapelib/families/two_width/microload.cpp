#include "families/two_width/microload.h"

#include <vector>

#include "decoding/block_format.h"
#include "model/crc32.h"
#include "decoding/two_width_rows.h"
#include "model/petscii.h"
#include "decoding/scan_events.h"
#include "decoding/two_width_decoder.h"

namespace {

// Bytes a block may run on past its check (a trailer).
constexpr size_t kTrailerBytes = 64;
// The longest block worth reading: 64 KiB of data, the largest header, the
// check and a trailer.
constexpr size_t kMaxBytes = 0x10000 + 8 + kTrailerBytes;

class MicroloadFormat final : public BlockFormat {
public:
    MicroloadFormat(ScanEvents* events, bool f2) : events_(events), f2_(f2) {}

    void block_started(const BlockStart& start) override {
        start_ = start;
        listed_ = false;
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

    bool lists_block() const override { return listed_; }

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
        TapeBlock block;
        block.family = family;
        block.kind = BlockKind::kBlock;
        block.starts_load = true;
        block.offset = start_.offset;
        block.data_offset = start_.data_offset;
        block.start_cycles = start_.start_cycles;
        block.pilot_pulses = start_.pilot_pulses;
        block.end_offset = places_[length - 1].end_offset;
        block.end_cycles = places_[length - 1].end_cycles;
        block.has_address = true;
        block.start_address = start;
        block.size = static_cast<uint32_t>(size);
        block.has_payload = true;
        block.crc32 = crc32_update(0, b + from, size);
        if (events_->keep_payloads) block.payload.assign(b + from, b + from + size);
        block.check = fits ? CheckState::kFits : CheckState::kFails;
        block.has_range = true;
        block.range_start = start;
        block.range_end = static_cast<uint16_t>(start + size);
        if (family == LoaderFamily::kRainbowArtsF2) {
            block.has_name = true;
            block.name = tape_name_to_ascii(b, 3);
        }
        add_block(events_, std::move(block));
        return true;
    }

    ScanEvents* events_;
    bool f2_;
    BlockStart start_;
    bool listed_ = false;
    std::vector<uint8_t> bytes_;
    std::vector<BytePlace> places_;
};

}  // namespace

// Stray ±15% and slow drift stay inside [min_pulse, max_pulse].
const TwoWidthFamily kMicroloadRow = {
    .family = LoaderFamily::kMicroload,
    .name = "Microload",
    .zero_pulse = 0x1C,
    .one_pulse = 0x36,
    .threshold = 0x2A,
    .msb_first = false,
    .pilot_byte = 0xA0,
    .min_pilot_bytes = 32,
    .sync = {0x0A, 0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
    .sync_length = 10,
    .min_pulse = 0x0C,
    .max_pulse = 0x50,
};
const TwoWidthFamily kRainbowArtsF1Row = {
    .family = LoaderFamily::kRainbowArtsF1,
    .name = "Rainbow Arts F1",
    .zero_pulse = 0x19,
    .one_pulse = 0x36,
    .threshold = 0x2A,
    .msb_first = false,
    .pilot_byte = 0xA0,
    .min_pilot_bytes = 32,
    .sync = {0x0A, 0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
    .sync_length = 10,
    .min_pulse = 0x0C,
    .max_pulse = 0x50,
};
const TwoWidthFamily kRainbowArtsF2Row = {
    .family = LoaderFamily::kRainbowArtsF2,
    .name = "Rainbow Arts F2",
    .zero_pulse = 0x19,
    .one_pulse = 0x36,
    .threshold = 0x2A,
    .msb_first = false,
    .pilot_byte = 0xA0,
    .min_pilot_bytes = 32,
    .sync = {0x0B, 0x0A, 0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
    .sync_length = 11,
    .min_pulse = 0x0C,
    .max_pulse = 0x50,
};

std::unique_ptr<FamilyDetector> make_microload_detector(ScanEvents* events) {
    return make_two_width_detector(&kMicroloadRow, std::make_unique<MicroloadFormat>(events, false), events);
}

std::unique_ptr<FamilyDetector> make_rainbow_arts_f2_detector(ScanEvents* events) {
    return make_two_width_detector(&kRainbowArtsF2Row, std::make_unique<MicroloadFormat>(events, true), events);
}
