#include "families/two_width/plug_ins.h"

#include <algorithm>
#include <vector>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"
#include "decoding/two_width/rows.h"
#include "families/two_width/turbo_tape64_lookalikes.h"
#include "model/crc32.h"
#include "model/petscii.h"
#include "model/tape_block.h"

namespace {

// A pilot this long begins a load (as the catalogue's rule has it).
constexpr size_t kLoadPilotPulses = 1024;

class TurboTape64Format final : public ListingFormat<> {
public:
    explicit TurboTape64Format(ScanEvents* events) : ListingFormat(events) {}

    void block_started(const BlockStart& start) override;
    bool take_byte(uint8_t value, const BytePlace& place) override;
    void block_broken(const BytePlace& last) override;

private:
    enum class Kind : uint8_t { kHeader, kData, kOther };
    static constexpr size_t kHeaderBytes = 192;  // after the type byte

    void end_header(bool whole, const BytePlace& end);
    void end_data(CheckState check, const BytePlace& end);
    void add(TapeBlock* block, const BytePlace& end, LoaderFamily family = LoaderFamily::kTurboTape64);
    bool take_other(uint8_t value, const BytePlace& place);
    void end_other();
    bool next_block_begins();

    Kind kind_ = Kind::kHeader;
    size_t count_ = 0;  // bytes of the block taken, the first included
    uint8_t header_[kHeaderBytes] = {};
    BytePlace header_places_[kHeaderBytes + 1];  // where each byte ended, the type byte first
    uint8_t type_ = 0;
    uint8_t data_xor_ = 0;
    // The header whose data block is due: its addresses.
    bool waiting_ = false;
    uint16_t data_start_ = 0;
    size_t data_size_ = 0;
    // A block of another kind: its bytes from the first on, and where each ended.
    std::vector<uint8_t> other_;
    std::vector<BytePlace> other_places_;
};

void TurboTape64Format::block_started(const BlockStart& start) {
    ListingFormat::block_started(start);
    count_ = 0;
    data_xor_ = 0;
}

void TurboTape64Format::add(TapeBlock* block, const BytePlace& end, LoaderFamily family) {
    block->family = family;
    place_block(block, start_, end);
    list(std::move(*block));
}

void TurboTape64Format::end_header(bool whole, const BytePlace& end) {
    const uint16_t start = static_cast<uint16_t>(header_[0] | header_[1] << 8);
    const uint16_t stop = static_cast<uint16_t>(header_[2] | header_[3] << 8);
    const size_t held = std::min(count_ - 1, kHeaderBytes);
    TapeBlock block;
    block.kind = BlockKind::kHeader;
    block.starts_load = true;
    block.type = type_;
    copy_payload(&block, header_, held, keep_payloads());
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
    data_size_ = static_cast<size_t>(stop - start);
    add(&block, end);
}

void TurboTape64Format::end_data(CheckState check, const BytePlace& end) {
    TapeBlock block;
    block.kind = BlockKind::kData;
    block.continues_load = true;
    block.has_address = true;
    block.start_address = data_start_;
    take_payload(&block, &crc_);
    block.check = check;
    add(&block, end);
}

// The longest block worth reading to its end: 64 KiB of data and the
// largest look-alike header and trailer.
constexpr size_t kMaxOtherBytes = 0x10000 + kLookalikeHeaderBytes + kLookalikeTrailerBytes + 1;

// A header's file types, and the $20 fill after its name to 192 bytes: a
// block without them is another loader's.
bool header_type(uint8_t type) { return type == 0x01 || type == 0x02; }

bool blank_fill(const uint8_t* header) {
    for (size_t i = kTurboNameOffset + kTapeNameLength; i < kTurboHeaderSize; ++i) {
        if (header[i] != kTapeNamePad) return false;
    }
    return true;
}

bool TurboTape64Format::take_other(uint8_t value, const BytePlace& place) {
    other_.push_back(value);
    other_places_.push_back(place);
    if (next_block_begins()) return true;
    if (other_.size() < kMaxOtherBytes) return true;
    end_other();
    return false;
}

bool TurboTape64Format::next_block_begins() {
    // A block read to where its pulses stop runs on into the next one
    // where no silence lies between: a load's pilot ($02, 1,024 pulses or
    // more) and the sync in its bytes begin that block. Data gives no such
    // run followed by the whole sync.
    const TwoWidthFamily& row = kTurboTape64;
    const size_t sync = row.sync_length;
    const size_t count = other_.size();
    if (other_.back() != row.sync[sync - 1] || count < sync + 1) return false;
    for (size_t i = 0; i < sync; ++i) {
        if (other_[count - sync + i] != row.sync[i]) return false;
    }
    size_t first = count - sync;  // the pilot's first byte, once found
    while (first > 0 && other_[first - 1] == row.pilot_byte) --first;
    const size_t pilot_bytes = count - sync - first;
    if (first == 0 || pilot_bytes * 8 < kLoadPilotPulses) return false;
    const BytePlace before = other_places_[first - 1];
    const BytePlace sync_end = other_places_.back();
    other_.resize(first);
    other_places_.resize(first);
    end_other();
    BlockStart next = start_;
    next.offset = before.end_offset;
    next.start_cycles = before.end_cycles;
    next.pilot_pulses = static_cast<uint32_t>(pilot_bytes * 8);
    next.data_offset = sync_end.end_offset;
    block_started(next);
    return true;
}

void TurboTape64Format::end_other() {
    TapeBlock block;
    block.kind = BlockKind::kBlock;
    block.starts_load = true;
    LookalikeBlock found;
    PowerLoadBoot boot;
    const std::vector<uint8_t>& boot_data = events_->boot.data;
    const bool lookalike = read_turbo_lookalike(other_.data(), other_.size(), &found);
    if (lookalike || (read_power_load_boot(boot_data.data(), boot_data.size(), &boot) &&
                      read_power_load(other_.data(), other_.size(), boot, &found))) {
        block.has_address = true;
        block.start_address = found.start;
        copy_payload(&block, other_.data() + found.data_from, found.size, keep_payloads());
        block.check = found.check;
        block.has_name = found.has_name;
        block.name = found.name;
        // A look-alike's header gives the range; Power Load's boot, where it gives one.
        const uint16_t range_start = lookalike ? found.start : boot.start;
        const size_t range_end = lookalike ? found.start + found.size : boot.end;
        if (range_end != 0) {
            block.has_range = true;
            block.range_start = range_start;
            block.range_end = static_cast<uint16_t>(range_end);
        }
        add(&block, other_places_[found.length - 1], found.family);
        return;
    }
    // Data without a header, or a block no look-alike explains: the pulses
    // say where it ends; its bytes after the first are its payload.
    if (other_[0] == 0) block.kind = BlockKind::kData;
    copy_payload(&block, other_.data() + 1, other_.size() - 1, keep_payloads());
    add(&block, other_places_.back());
}

bool TurboTape64Format::take_byte(uint8_t value, const BytePlace& place) {
    const size_t index = count_++;
    if (index == 0) {
        other_.clear();
        other_places_.clear();
        if (value == 0 && waiting_) {
            kind_ = Kind::kData;
        } else if (header_type(value)) {
            kind_ = Kind::kHeader;
            type_ = value;
            header_places_[0] = place;
        } else {
            kind_ = Kind::kOther;
            take_other(value, place);
        }
        waiting_ = false;
        return true;
    }
    switch (kind_) {
        case Kind::kHeader:
            header_[index - 1] = value;
            header_places_[index] = place;
            if (index < kHeaderBytes) return true;
            if (blank_fill(header_)) {
                end_header(true, place);
                return false;
            }
            // Not a header after all: read on to the block's end.
            kind_ = Kind::kOther;
            other_.push_back(type_);
            other_.insert(other_.end(), header_, header_ + kHeaderBytes);
            other_places_.assign(header_places_, header_places_ + kHeaderBytes + 1);
            return true;
        case Kind::kData:
            if (index <= data_size_) {
                data_xor_ ^= value;
                crc_.add(value);
                return true;
            }
            end_data(value == data_xor_ ? CheckState::kFits : CheckState::kFails, place);
            return false;
        case Kind::kOther:
            return take_other(value, place);
    }
    return false;
}

void TurboTape64Format::block_broken(const BytePlace& last) {
    if (count_ == 0) {
        // A sync and nothing after it.
        TapeBlock block;
        block.kind = BlockKind::kBlock;
        block.starts_load = true;
        add(&block, last);
        return;
    }
    switch (kind_) {
        case Kind::kHeader: {
            // Shorter than a header: a look-alike's block, or a header cut short.
            LookalikeBlock found;
            other_.assign(1, type_);
            other_.insert(other_.end(), header_, header_ + (count_ - 1));
            if (read_turbo_lookalike(other_.data(), other_.size(), &found)) {
                other_places_.assign(header_places_, header_places_ + count_);
                end_other();
                return;
            }
            end_header(false, last);
            return;
        }
        case Kind::kData:
            end_data(CheckState::kFails, last);
            return;
        case Kind::kOther:
            end_other();
            return;
    }
}

}  // namespace

std::unique_ptr<FamilyDetector> make_turbo_tape64_detector(ScanEvents* events) {
    return make_two_width_detector(&kTurboTape64, std::make_unique<TurboTape64Format>(events), events);
}
