/*
 * Reads Turbo Tape 64 blocks one decoded byte at a time. The first byte tells the kind: a nonzero
 * byte is a header's type, a zero after a sound header starts the data it announced, and any other
 * zero starts data with no header. A header's addresses set waiting_ and the data size, so that
 * the next zero-led block is read as exactly that many bytes plus an XOR check. Data with no
 * header runs until the pulses break. Every finished or broken block is reported through add,
 * which stamps it with the place saved by block_started.
 */
#include "turbo_tape64.h"

#include <algorithm>

#include "loader_families.h"
#include "petscii.h"
#include "scan_events.h"
#include "two_width_decoder.h"

// Only per-block counters are reset here. waiting_ and data_start_ survive, so a data block can
// still match the header before it.
void TurboTape64Format::block_started(const BlockStart& start) {
    start_ = start;
    count_ = 0;
    data_xor_ = 0;
    crc_.clear();
    crc_.keep_bytes(events_->keep_payloads);
}

void TurboTape64Format::add(TapeBlock* block, const BytePlace& end) {
    block->family = LoaderFamily::kTurboTape64;
    block->offset = start_.offset;
    block->data_offset = start_.data_offset;
    block->start_cycles = start_.start_cycles;
    block->pilot_pulses = start_.pilot_pulses;
    block->end_offset = end.end_offset;
    block->end_cycles = end.end_cycles;
    add_block(events_, std::move(*block));
}

void TurboTape64Format::end_header(bool whole, const BytePlace& end) {
    const uint16_t start = static_cast<uint16_t>(header_[0] | header_[1] << 8);
    const uint16_t stop = static_cast<uint16_t>(header_[2] | header_[3] << 8);
    // count_ includes the leading type byte, so one less is the number of header bytes stored,
    // capped at kHeaderBytes.
    const size_t held = std::min(count_ - 1, kHeaderBytes);
    TapeBlock block;
    block.kind = BlockKind::kHeader;
    block.starts_load = true;
    block.type = type_;
    block.size = static_cast<uint32_t>(held);
    block.has_payload = true;
    block.crc32 = crc32_update(0, header_, held);
    if (events_->keep_payloads) block.payload.assign(header_, header_ + held);
    // A cut header, or one whose end is not above its start, clears waiting_. The next zero-led
    // block then reads as stray data.
    waiting_ = whole && stop > start;
    if (!waiting_) {
        events_->problems.push_back("Turbo Tape 64 header at " + hex_offset(start_.offset) + ": " +
                                    (whole ? "its addresses make no sense" : "cut short") +
                                    "; listed as an unnamed block");
        add(&block, end);
        return;
    }
    block.has_name = true;
    block.name = tape_name_to_ascii(header_ + kTurboNameOffset, kTapeNameLength);
    block.has_range = true;
    block.range_start = start;
    block.range_end = stop;
    data_start_ = start;
    // For example, start $0801 and stop $0901 give 256 data bytes followed by one check byte.
    data_size_ = static_cast<size_t>(stop - start);
    add(&block, end);
}

void TurboTape64Format::end_data(CheckState check, const BytePlace& end) {
    TapeBlock block;
    block.kind = BlockKind::kData;
    // Only data that followed a header gets a start address and continues that load.
    if (kind_ == Kind::kData) {
        block.continues_load = true;
        block.has_address = true;
        block.start_address = data_start_;
    } else {
        block.starts_load = true;  // no header before it: no file to continue
    }
    block.size = static_cast<uint32_t>(crc_.size());
    block.has_payload = true;
    block.crc32 = crc_.value();
    block.payload = crc_.take_bytes();
    block.check = check;
    add(&block, end);
}

// Returns true while the block wants more bytes and false once it is complete.
bool TurboTape64Format::take_byte(uint8_t value, const BytePlace& place) {
    const size_t index = count_++;
    if (index == 0) {
        if (value != 0) {
            kind_ = Kind::kHeader;
            type_ = value;
        } else if (waiting_) {
            kind_ = Kind::kData;
            waiting_ = false;
        } else {
            // Data without its header: the pulses say where it ends.
            kind_ = Kind::kStrayData;
        }
        return true;
    }
    switch (kind_) {
        case Kind::kHeader:
            header_[index - 1] = value;
            // index counts the type byte, so bytes 1 to kHeaderBytes land in header_[0] to
            // header_[kHeaderBytes - 1] before the header ends.
            if (index < kHeaderBytes) return true;
            end_header(true, place);
            return false;
        case Kind::kData:
            // Indices 1 to data_size_ are data, and the byte after them is the check, compared
            // with the XOR of the data.
            if (index <= data_size_) {
                data_xor_ ^= value;
                crc_.add(value);
                return true;
            }
            end_data(value == data_xor_ ? CheckState::kFits : CheckState::kFails, place);
            return false;
        // Stray data has no length or check, so every byte is taken until the block breaks.
        case Kind::kStrayData:
            crc_.add(value);
            return true;
    }
    return false;
}

void TurboTape64Format::block_broken(const BytePlace& last) {
    // With count_ at 0, nothing was decoded after the sync, so the block is listed bare and starts
    // a load.
    if (count_ == 0) {
        // A sync and nothing after it.
        TapeBlock block;
        block.kind = BlockKind::kBlock;
        block.starts_load = true;
        add(&block, last);
        return;
    }
    switch (kind_) {
        case Kind::kHeader:
            end_header(false, last);
            return;
        case Kind::kData:
            // Data cut before its check byte counts as failing, while stray data has no check to
            // fail.
            end_data(CheckState::kFails, last);
            return;
        case Kind::kStrayData:
            end_data(CheckState::kNone, last);
            return;
    }
}

std::unique_ptr<FamilyDetector> make_turbo_tape64_detector(ScanEvents* events) {
    return make_two_width_detector(&kTurboTape64, std::make_unique<TurboTape64Format>(events), events);
}
