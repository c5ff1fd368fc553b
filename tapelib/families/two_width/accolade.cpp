#include "families/two_width/plug_ins.h"

#include <string>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "model/crc32.h"
#include "model/petscii.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"

namespace {

// What the format keeps of the block being read.
struct AccoladeReading {
    size_t count = 0;
    uint8_t header[kAccoladeHeaderBytes] = {};
    uint8_t header_xor = 0;
    uint8_t piece_xor = 0;
    size_t piece_used = 0;
    size_t left = 0;  // data bytes still to come
    bool all_fit = true;
    bool after_data = false;
    BytePlace data_end;
};

class AccoladeFormat final : public ListingFormat<AccoladeReading> {
public:
    using ListingFormat::ListingFormat;

    bool take_byte(uint8_t value, const BytePlace& place) override {
        const size_t index = read_.count++;
        if (index < kAccoladeHeaderBytes) return take_header_byte(index, value, place);
        if (read_.after_data) {
            // One $00 byte of trailer belongs to the block; anything else
            // is the next thing on the tape.
            add(true, value == 0 ? place : read_.data_end);
            return false;
        }
        if (read_.piece_used < kAccoladePieceBytes && read_.left > 0) {
            crc_.add(value);
            read_.piece_xor ^= value;
            ++read_.piece_used;
            --read_.left;
            return true;
        }
        // The piece's XOR.
        read_.all_fit = read_.all_fit && value == read_.piece_xor;
        read_.piece_xor = 0;
        read_.piece_used = 0;
        if (read_.left > 0) return true;
        read_.after_data = true;
        read_.data_end = place;
        return true;
    }

    void block_broken(const BytePlace& last) override {
        if (read_.count <= kAccoladeHeaderBytes) return;  // the header did not fit: not this loader
        add(read_.after_data, read_.after_data ? read_.data_end : last);
    }

private:
    bool take_header_byte(size_t index, uint8_t value, const BytePlace& place) {
        read_.header[index] = value;
        if (index < kAccoladeHeaderBytes - 1) {
            read_.header_xor ^= value;
            return true;
        }
        if (value != read_.header_xor) return false;
        read_.left = static_cast<size_t>(read_.header[18] | read_.header[19] << 8);
        if (read_.left == 0) {
            read_.after_data = true;
            read_.data_end = place;
        }
        return true;
    }

    void add(bool whole, const BytePlace& end) {
        const uint16_t start = static_cast<uint16_t>(read_.header[16] | read_.header[17] << 8);
        const uint32_t size = static_cast<uint32_t>(read_.header[18] | read_.header[19] << 8);
        // Every file is a load of its own, loaded by its name.
        TapeBlock block = own_load_block(LoaderFamily::kAccolade, start_, end, start, size);
        take_payload(&block, &crc_);
        block.check = whole && read_.all_fit ? CheckState::kFits : CheckState::kFails;
        block.has_name = true;
        // Padded with $00, not blanks: the name ends at the first.
        size_t length = 0;
        while (length < 16 && read_.header[length] != 0) ++length;
        block.name = tape_name_to_ascii(read_.header, length);
        if (!whole) block.remark = "cut short";
        list(std::move(block));
    }

};

}  // namespace

std::unique_ptr<FamilyDetector> make_accolade_detector(ScanEvents* events) {
    return make_two_width_detector(&kAccolade, std::make_unique<AccoladeFormat>(events), events);
}
