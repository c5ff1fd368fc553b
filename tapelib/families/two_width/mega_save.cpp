/*
 * Reads Mega-Save blocks at all four speeds: a detector runs one two-width decoder per speed over
 * the same pulses, each feeding its own MegaSaveFormat. The format counts bytes after the sync:
 * the rest of the rising run, a non-zero marker, then a 10-byte header whose start and end give
 * the data size. Data bytes feed a CRC and a running XOR, and the byte after the data must equal
 * that XOR.
 */
#include "families/two_width/plug_ins.h"

#include <array>
#include <vector>

#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/decoder.h"
#include "model/crc32.h"

namespace {

// Bytes after the row's sync: the rest of the rising run, then the marker.
constexpr size_t kRunRest = kMegaSaveRunBytes - kMegaSaveRowSyncBytes;
// The run's 140 remaining bytes (156 minus the sync's 16) take indices 0..139 and the marker 140,
// so the header starts at 141 and the data at 151.
constexpr size_t kHeaderAt = kRunRest + 1;
constexpr size_t kDataAt = kHeaderAt + kMegaSaveHeaderBytes;

// What the format keeps of the block being read.
struct MegaSaveReading {
    size_t count = 0;
    uint8_t header[kMegaSaveHeaderBytes] = {};
    size_t size = 0;
    uint8_t xor_of_data = 0;
};

class MegaSaveFormat final : public ListingFormat<MegaSaveReading> {
public:
    using ListingFormat::ListingFormat;

    bool take_byte(uint8_t value, const BytePlace& place) override {
        const size_t index = read_.count++;
        // Index 0 expects $74, the byte after the sync's $64..$73; index 139 expects $FF.
        if (index < kRunRest) return value == static_cast<uint8_t>(kMegaSavePilotByte + 1 + kMegaSaveRowSyncBytes + index);
        if (index == kRunRest) return value != 0;  // the marker
        if (index < kDataAt) {
            read_.header[index - kHeaderAt] = value;
            if (index + 1 < kDataAt) return true;
            const uint32_t start = field(0);
            const uint32_t end = field(2);
            // With start $0801 and end $0901 there are 256 data bytes at indices 151..406 and the
            // check at 407; an end not above the start rejects the block.
            if (end <= start) return false;
            read_.size = end - start;
            return true;
        }
        if (index < kDataAt + read_.size) {
            crc_.add(value);
            read_.xor_of_data ^= value;
            return true;
        }
        list_load(place, value == read_.xor_of_data ? CheckState::kFits : CheckState::kFails, false);
        return false;
    }

    void block_broken(const BytePlace& last) override {
        // Lists a cut-short block only once at least one data byte followed the header.
        if (read_.count > kDataAt) list_load(last, CheckState::kFails, true);
    }

private:
    uint16_t field(size_t at) const { return static_cast<uint16_t>(read_.header[at] | read_.header[at + 1] << 8); }

    void list_load(const BytePlace& end, CheckState check, bool cut) {
        const uint32_t size = static_cast<uint32_t>(read_.size);
        TapeBlock block = own_load_block(LoaderFamily::kMegaSave, start_, end, field(0), size);
        take_payload(&block, &crc_);
        block.check = check;
        if (cut) block.remark = "cut short";
        list(std::move(block));
    }

};

// The four speeds' decoders side by side, each with its format.
class MegaSaveDetector final : public FamilyDetector {
public:
    explicit MegaSaveDetector(ScanEvents* events) {
        for (size_t i = 0; i < kMegaSaveSpeeds; ++i) {
            speeds_[i] = make_two_width_detector(&kMegaSaveRows[i], std::make_unique<MegaSaveFormat>(events), events);
        }
    }
    void steps(const PulseWindow& window, uint64_t from, uint64_t end) override {
        for (auto& speed : speeds_) speed->steps(window, from, end);
    }
    void finish(size_t end_offset, uint64_t end_cycles) override {
        for (auto& speed : speeds_) speed->finish(end_offset, end_cycles);
    }

private:
    std::array<std::unique_ptr<FamilyDetector>, kMegaSaveSpeeds> speeds_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_mega_save_detector(ScanEvents* events) {
    return std::make_unique<MegaSaveDetector>(events);
}
