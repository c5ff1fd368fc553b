/*
 * Reads an Action Replay save byte by byte. The first eight bytes fill the header, and header_read
 * derives the size and start from it; for the fast speed byte it also switches the attached
 * decoder to the fast widths before the data arrives. Data bytes then go into the CRC and a
 * running XOR until the size is reached, and list_load lists a header block followed by a data
 * block. attach must come before a fast header is read, since header_read calls through decoder_.
 */
#include "families/two_width/plug_ins.h"

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "model/crc32.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"

namespace {

// What the format keeps of the block being read.
struct ActionReplayReading {
    // Header bytes taken so far; once it reaches kActionReplayHeaderBytes, every further byte is
    // data.
    size_t got = 0;
    uint8_t header[kActionReplayHeaderBytes] = {};
    BytePlace header_end;
    uint16_t start_address = 0;
    uint32_t size = 0;
    uint8_t check = 0;  // the XOR of the data so far
};

class ActionReplayFormat final : public ListingFormat<ActionReplayReading> {
public:
    using ListingFormat::ListingFormat;

    void attach(TwoWidthDecoder* decoder) override { decoder_ = decoder; }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        if (read_.got < kActionReplayHeaderBytes) {
            read_.header[read_.got++] = value;
            if (read_.got < kActionReplayHeaderBytes) return true;
            read_.header_end = place;
            return header_read();
        }
        crc_.add(value);
        read_.check ^= value;
        // Only data bytes go into crc_, so its size counts the data read; the block ends on the
        // byte that makes it equal the header's size.
        if (crc_.size() < read_.size) return true;
        list_load(place);
        return false;
    }

    void block_broken(const BytePlace& last) override {
        // The data cut short by a dropout: the header still names the load.
        if (read_.got == kActionReplayHeaderBytes && read_.size > 0) list_load(last);
    }

private:
    bool header_read() {
        // The header stores its fields high byte first, unlike the least significant first order
        // of the bits.
        const uint32_t field = static_cast<uint32_t>(read_.header[0] << 8 | read_.header[1]);
        read_.start_address = static_cast<uint16_t>(read_.header[2] << 8 | read_.header[3]);
        // The field holds $10000 minus the size: a field of $F000 gives $1000 bytes. A field of 0
        // would give $10000 and is refused below.
        read_.size = 0x10000u - field;
        const uint8_t speed = read_.header[6];
        const bool known_speed = speed == kActionReplaySlow || speed == kActionReplayFast;
        // A start of $F000 with $1000 bytes ends exactly at $10000 and passes; one byte more is
        // refused. The size goes back to 0 so block_broken lists nothing for a refused header.
        if (field == 0 || read_.start_address + read_.size > 0x10000u || !known_speed) {
            read_.size = 0;
            return false;
        }
        if (speed == kActionReplayFast) {
            decoder_->change_speed(kActionReplayFastZero, kActionReplayFastOne, kActionReplayFastThreshold);
        }
        return true;
    }

    // The header's block and, where any came, the data's.
    void list_load(const BytePlace& end) {
        TapeBlock header;
        header.family = LoaderFamily::kActionReplay;
        header.kind = BlockKind::kHeader;
        header.starts_load = true;
        place_block(&header, start_, read_.header_end);
        header.has_range = true;
        header.range_start = read_.start_address;
        // The cast wraps, so a load ending at $10000 has a range end of 0.
        header.range_end = static_cast<uint16_t>(read_.start_address + read_.size);
        list(std::move(header));
        // A dropout right after the header leaves no data: only the header block is listed.
        if (crc_.size() == 0) return;
        TapeBlock data;
        data.family = LoaderFamily::kActionReplay;
        data.kind = BlockKind::kData;
        data.continues_load = true;
        // No pilot separates the two, so the data starts where the header ended.
        data.offset = data.data_offset = read_.header_end.end_offset;
        data.start_cycles = read_.header_end.end_cycles;
        data.end_offset = end.end_offset;
        data.end_cycles = end.end_cycles;
        data.has_address = true;
        data.start_address = read_.start_address;
        const bool whole = crc_.size() == read_.size;
        take_payload(&data, &crc_);
        // The data fits only if all of it came and its XOR equals the header's fifth byte.
        data.check = whole && read_.check == read_.header[4] ? CheckState::kFits : CheckState::kFails;
        list(std::move(data));
    }

    TwoWidthDecoder* decoder_ = nullptr;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_action_replay_detector(ScanEvents* events) {
    return make_two_width_detector(&kActionReplayRow, std::make_unique<ActionReplayFormat>(events), events);
}
