#include "families/boot_keyed/rack_it.h"

#include "decoding/two_width/boot_keyed_reader.h"
#include "decoding/payload_format.h"
#include "decoding/scan_events.h"

// Pilot and sync bytes and the bit order come from the boot. The loader's
// split is 352 cycles; stray ±15% and slow drift stay well inside
// [min_pulse, max_pulse].
//  0, 1, threshold       order                pilot                              sync  [min, max]
const TwoWidthFamily kRackItWidths = two_width_row(LoaderFamily::kRackIt, "Rack-It",
    {0x1D, 0x3D, 0x2C},   BitOrder::kMsbFirst, byte_pilot(0, kRackItMinPilotBytes), {0},  {0x0E, 0x5C});

namespace {

// The key the boot's deciphering loop uses, if it is of a known form.
bool boot_key(const std::vector<uint8_t>& data, uint8_t* key) {
    for (size_t at = find_code(data, kRackItKeyLoop); at != kNoMatch; at = find_code(data, kRackItKeyLoop, at + 1)) {
        const uint8_t load = data[at];
        const uint8_t operand = data[at + 1];
        if (load == kRackItLoadImmediate) {
            *key = operand;
            return true;
        }
        if (load != kRackItLoadZeroPage) continue;
        for (const RackItZeroPageKey& known : kRackItZeroPageKeys) {
            if (known.place != operand) continue;
            *key = known.key;
            return true;
        }
    }
    return false;
}

}  // namespace

bool rack_it_parameters(const uint8_t header[192], const std::vector<uint8_t>& boot_data,
                        RackItParameters* parameters) {
    const uint16_t load = static_cast<uint16_t>(header[1] | header[2] << 8);
    if (load != kRackItBootAddress) return false;
    uint8_t key = 0;
    if (!boot_key(boot_data, &key)) return false;
    // All of it: a pattern the plain part happens to hold is not the
    // loader's.
    std::vector<uint8_t> plain(boot_data);
    for (uint8_t& b : plain) b ^= key;
    const size_t order = find_code(plain, kRackItOrderCode);
    const size_t pilot_sync = find_code(plain, kRackItPilotSyncCode);
    if (order == kNoMatch || pilot_sync == kNoMatch) return false;
    parameters->key = key;
    parameters->msb_first = plain[order + kRackItOrderAt] == kRackItRol;
    parameters->pilot_byte = plain[pilot_sync + kRackItPilotAt];
    parameters->sync_byte = plain[pilot_sync + kRackItSyncAt];
    parameters->check_start = find_code(plain, kRackItZeroCheckCode) != kNoMatch ? 0x00 : 0x80;
    parameters->seven_byte_header = find_code(plain, kRackItSevenByteCode) != kNoMatch;
    return true;
}

TwoWidthFamily rack_it_row(const RackItParameters& parameters) {
    return boot_keyed_row(kRackItWidths, parameters.msb_first, parameters.pilot_byte, parameters.sync_byte);
}

namespace {

// After the sync: the header (the 7-byte kind lacks the data key), then
// end - start data bytes, each XOR the data key. The check is the start
// value XOR every deciphered byte.
class RackItFormat final : public PayloadFormat {
public:
    using Parameters = RackItParameters;
    using PayloadFormat::PayloadFormat;
    void set_parameters(const RackItParameters& parameters) { parameters_ = parameters; }

    bool take_byte(uint8_t value, const BytePlace& place) override {
        const size_t index = count_++;
        if (index < header_bytes()) {
            // The 7-byte kind's fields sit one place earlier.
            header_[index + kRackItHeaderBytes - header_bytes()] = value;
            return index + 1 < header_bytes() || addresses_make_sense();
        }
        const uint8_t plain = static_cast<uint8_t>(value ^ header_[kKey]);
        crc_.add(plain);
        check_ ^= plain;
        if (count_ < header_bytes() + size_) return true;
        add(check_ == header_[kCheck] ? CheckState::kFits : CheckState::kFails, false, place);
        return false;
    }

    void block_broken(const BytePlace& last) override {
        if (count_ > header_bytes()) add(CheckState::kFails, true, last);
    }

private:
    // Header fields by place in the 8-byte header.
    static constexpr size_t kKey = 0, kCheck = 2, kEndHigh = 3, kEndLow = 4, kStartHigh = 5, kStartLow = 6;

    size_t header_bytes() const { return parameters_.seven_byte_header ? kRackItHeaderBytes - 1 : kRackItHeaderBytes; }
    uint16_t start_address() const { return static_cast<uint16_t>(header_[kStartHigh] << 8 | header_[kStartLow]); }

    bool addresses_make_sense() {
        if (parameters_.seven_byte_header) header_[kKey] = 0;  // data not enciphered
        const uint32_t start = start_address();
        uint32_t end = static_cast<uint32_t>(header_[kEndHigh] << 8 | header_[kEndLow]);
        if (end == 0) end = 0x10000;  // up to the top of memory
        // An end at or below the start is no block of this loader.
        if (end <= start) return false;
        size_ = end - start;
        check_ = parameters_.check_start;
        return true;
    }

    void add(CheckState check, bool cut, const BytePlace& end) {
        TapeBlock block = load_block(LoaderFamily::kRackIt, end, start_address());
        block.check = check;
        block.has_range = true;
        block.range_start = block.start_address;
        block.range_end = static_cast<uint16_t>(block.start_address + size_);
        if (cut) block.remark = "cut short";
        list(std::move(block));
    }

    RackItParameters parameters_;
    uint8_t header_[kRackItHeaderBytes] = {};
    uint8_t check_ = 0;
};

bool parameters_in_boot(const BootFile& boot, RackItParameters* parameters) {
    return boot.has_header && rack_it_parameters(boot.header, boot.data, parameters);
}

}  // namespace

// Reads nothing until a boot file deciphers to the loader's bytes; a
// later boot file that does not turns it off again.
std::unique_ptr<FamilyDetector> make_rack_it_detector(ScanEvents* events) {
    return std::make_unique<BootKeyedTwoWidthReader<RackItFormat>>(events, parameters_in_boot, rack_it_row);
}
