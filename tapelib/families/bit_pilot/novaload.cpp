/*
 * Decodes the bytes after a Novaload pilot's $AA into tape blocks, and the first of those bytes
 * chooses between a Novaload file and a Special chain. take_byte sends each byte to take_file_byte
 * or take_special_byte according to part_, which block_started resets to kFirst. A finished block
 * is not added at once but kept in pending_, so that trailer_ended can stretch it over the
 * trailer. block_started, end_sub_block and block_broken add whatever is still pending before
 * going on, which keeps blocks in tape order.
 */
#include "families/bit_pilot/novaload.h"

#include "decoding/block_place.h"
#include "decoding/chain_pages.h"
#include "decoding/two_width/rows.h"
#include "model/petscii.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"

namespace {

constexpr uint8_t kSpecialMark = 0x55;  // after the $AA: a Special chain

uint16_t word_at(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

}  // namespace

bool novaload_header(const uint8_t* bytes, size_t count, NovaloadHeader* header) {
    const size_t length = bytes[0];
    if (count < 1 + length + kNovaloadFieldBytes) return false;
    const uint8_t* fields = bytes + 1 + length;
    const uint32_t start = word_at(fields) + 256u;
    const uint32_t end = word_at(fields + 2);
    const uint32_t size_field = word_at(fields + 4);
    // Example: start field $0700, end $0A00 and size field $0300 give start $0800 and size $200,
    // and $300 - 256 equals $0A00 - $0800, so the header fits. A start word above $FEFF lifts
    // start past $FFFF, which then can't be below end, so the cast below keeps its value.
    if (size_field <= 256 || start >= end || end - start != size_field - 256) return false;
    header->start = static_cast<uint16_t>(start);
    header->size = end - start;
    return true;
}

void NovaloadFormat::block_started(const BlockStart& start) {
    // The block read before this one never got a trailer to take in, so it is added here, before
    // the state is reset.
    flush_pending();
    PayloadFormat::block_started(start);
    part_ = Part::kFirst;
    header_count_ = 0;
    sum_ = 0;
    sums_fit_ = true;
    sub_blocks_ = 0;
}

void NovaloadFormat::flush_pending() {
    if (!has_pending_) return;
    has_pending_ = false;
    add_block(events_, std::move(pending_));
    pending_ = TapeBlock{};
}

void NovaloadFormat::end_file(const BytePlace& end) {
    TapeBlock block = addressed_block(LoaderFamily::kNovaload, start_, end, fields_.start, &crc_);
    // Fits only when every sum byte matched and no data byte is missing; a block broken in its
    // data leaves data_left_ above 0.
    block.check = sums_fit_ && data_left_ == 0 ? CheckState::kFits : CheckState::kFails;
    block.has_name = true;
    block.name = tape_name_to_ascii(header_ + 1, header_[0]);
    block.has_range = true;
    block.range_start = fields_.start;
    block.range_end = static_cast<uint16_t>(fields_.start + fields_.size);
    pending_ = std::move(block);
    has_pending_ = true;
    listed_ = true;
}

bool NovaloadFormat::take_file_byte(uint8_t value, const BytePlace& place) {
    if (part_ == Part::kHeader) {
        // header_count_ stops at 1 + name length + field bytes, and the name length is one byte,
        // so header_ never overflows.
        header_[header_count_++] = value;
        sum_ = static_cast<uint8_t>(sum_ + value);
        if (header_count_ < 1 + size_t{header_[0]} + kNovaloadFieldBytes) return true;
        // No sense in the fields: not a Novaload file (the pilot may be
        // another family's).
        if (!novaload_header(header_, header_count_, &fields_)) return false;
        part_ = Part::kData;
        data_left_ = fields_.size;
        // With to_sum_ at 0, the next byte is read as the first sum byte, which covers the whole
        // header.
        to_sum_ = 0;
        return true;
    }
    // Part::kData
    if (to_sum_ > 0) {
        --to_sum_;
        --data_left_;
        crc_.add(value);
        sum_ = static_cast<uint8_t>(sum_ + value);
        return true;
    }
    // A sum byte is checked against the running sum and then added to it, so later sums include
    // it.
    sums_fit_ = sums_fit_ && value == sum_;
    sum_ = static_cast<uint8_t>(sum_ + value);
    // With size $200: a sum over the header, 256 data bytes, a second sum, 256 data bytes, then a
    // third sum finds data_left_ at 0 and ends the file; false stops the reading.
    if (data_left_ == 0) {
        end_file(place);
        return false;
    }
    // The last piece is shorter when the size is not a multiple of 256.
    to_sum_ = data_left_ < kNovaloadPiece ? data_left_ : kNovaloadPiece;
    return true;
}

void NovaloadFormat::end_sub_block(CheckState check, const BytePlace& end) {
    // Only the chain's first sub-block is passed as the head.
    TapeBlock block = pages_.end_page(sub_blocks_ == 0, start_, end, &crc_, events_->keep_payloads);
    block.family = LoaderFamily::kNovaloadSpecial;
    block.check = check;
    // The previous sub-block is added now and this one waits, so only the chain's last sub-block
    // can take in the trailer.
    flush_pending();
    pending_ = std::move(block);
    has_pending_ = true;
    listed_ = true;
    ++sub_blocks_;
}

bool NovaloadFormat::take_special_byte(uint8_t value, const BytePlace& place) {
    switch (part_) {
        case Part::kPage:
            if (value == 0) return false;  // the chain's end; the trailer follows
            pages_.start_page(value);
            // The page byte seeds the sum, which then takes in the page's data bytes as well.
            sum_ = value;
            part_ = Part::kSpecialData;
            return true;
        case Part::kSpecialData:
            sum_ = static_cast<uint8_t>(sum_ + value);
            if (pages_.take(value, &crc_)) part_ = Part::kSpecialSum;
            return true;
        default:  // Part::kSpecialSum
            // The sub-block ends after its sum byte whether or not the sum fits, and reading goes
            // on at the next page byte.
            end_sub_block(value == sum_ ? CheckState::kFits : CheckState::kFails, place);
            part_ = Part::kPage;
            return true;
    }
}

bool NovaloadFormat::take_byte(uint8_t value, const BytePlace& place) {
    if (part_ == Part::kFirst) {
        // $55 marks a Special chain; any other byte is the name length and falls through to the
        // header.
        if (value == kSpecialMark) {
            part_ = Part::kPage;
            pages_.begin(place);
            return true;
        }
        part_ = Part::kHeader;
    }
    if (part_ == Part::kHeader || part_ == Part::kData) return take_file_byte(value, place);
    return take_special_byte(value, place);
}

void NovaloadFormat::block_broken(const BytePlace& last) {
    switch (part_) {
        case Part::kData:
            // Cut short in its data: the file is listed as failing, ending at the last byte read.
            sums_fit_ = false;
            end_file(last);
            break;
        case Part::kSpecialData:
        case Part::kSpecialSum:
            // A sub-block is listed only if some of its page's bytes were taken.
            if (crc_.size() > 0) end_sub_block(CheckState::kFails, last);
            break;
        default:
            break;
    }
    // No trailer follows a broken block, so the pending block is added now.
    flush_pending();
}

void NovaloadFormat::trailer_ended(const BytePlace& end) {
    if (!has_pending_) return;
    // The trailer's end stretches the pending block, the last one of the file or chain.
    take_in_trailer(&pending_, end);
    flush_pending();
}

std::unique_ptr<FamilyDetector> make_novaload_detector(ScanEvents* events) {
    return make_two_width_detector(&kNovaload, std::make_unique<NovaloadFormat>(events), events);
}
