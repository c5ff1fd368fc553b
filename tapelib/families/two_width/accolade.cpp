#include "families/two_width/plug_ins.h"

#include <string>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "model/crc32.h"
#include "model/petscii.h"
#include "decoding/scan_events.h"
#include "decoding/two_width_decoder.h"

namespace {

class AccoladeFormat final : public ListingFormat {
public:
    explicit AccoladeFormat(ScanEvents* events) : ListingFormat(events) {}

    void block_started(const BlockStart& start) override {
        ListingFormat::block_started(start);
        count_ = 0;
        header_xor_ = 0;
        piece_xor_ = 0;
        piece_used_ = 0;
        left_ = 0;
        all_fit_ = true;
        after_data_ = false;
    }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        const size_t index = count_++;
        if (index < kAccoladeHeaderBytes) return take_header_byte(index, value, place);
        if (after_data_) {
            // One $00 byte of trailer belongs to the block; anything else
            // is the next thing on the tape.
            add(true, value == 0 ? place : data_end_);
            return false;
        }
        if (piece_used_ < kAccoladePieceBytes && left_ > 0) {
            crc_.add(value);
            piece_xor_ ^= value;
            ++piece_used_;
            --left_;
            return true;
        }
        // The piece's XOR.
        all_fit_ = all_fit_ && value == piece_xor_;
        piece_xor_ = 0;
        piece_used_ = 0;
        if (left_ > 0) return true;
        after_data_ = true;
        data_end_ = place;
        return true;
    }

    void block_broken(const BytePlace& last) override {
        if (count_ <= kAccoladeHeaderBytes) return;  // the header did not fit: not this loader
        add(after_data_, after_data_ ? data_end_ : last);
    }

private:
    bool take_header_byte(size_t index, uint8_t value, const BytePlace& place) {
        header_[index] = value;
        if (index < kAccoladeHeaderBytes - 1) {
            header_xor_ ^= value;
            return true;
        }
        if (value != header_xor_) return false;
        left_ = static_cast<size_t>(header_[18] | header_[19] << 8);
        if (left_ == 0) {
            after_data_ = true;
            data_end_ = place;
        }
        return true;
    }

    void add(bool whole, const BytePlace& end) {
        const uint16_t start = static_cast<uint16_t>(header_[16] | header_[17] << 8);
        const uint32_t size = static_cast<uint32_t>(header_[18] | header_[19] << 8);
        // Every file is a load of its own, loaded by its name.
        TapeBlock block = own_load_block(LoaderFamily::kAccolade, start_, end, start, size);
        take_payload(&block, &crc_);
        block.check = whole && all_fit_ ? CheckState::kFits : CheckState::kFails;
        block.has_name = true;
        // Padded with $00, not blanks: the name ends at the first.
        size_t length = 0;
        while (length < 16 && header_[length] != 0) ++length;
        block.name = tape_name_to_ascii(header_, length);
        if (!whole) block.remark = "cut short";
        list(std::move(block));
    }

    size_t count_ = 0;
    uint8_t header_[kAccoladeHeaderBytes] = {};
    uint8_t header_xor_ = 0;
    uint8_t piece_xor_ = 0;
    size_t piece_used_ = 0;
    size_t left_ = 0;  // data bytes still to come
    bool all_fit_ = true;
    bool after_data_ = false;
    BytePlace data_end_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_accolade_detector(ScanEvents* events) {
    return make_two_width_detector(&kAccolade, std::make_unique<AccoladeFormat>(events), events);
}
