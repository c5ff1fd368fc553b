/*
 * Lays out blocks for the loaders that share Freeload's pilot and sync, at the offsets a
 * HeaderReading gives. It also builds Ocean New F1's end pulses: a $FF byte at the row's widths
 * and one longer pulse.
 */
#include "writers/two_width/ocean_new_encoder.h"

#include "writers/two_width/turbo_encoder.h"

std::vector<uint8_t> ocean_new_block_bytes(const HeaderReading& reading, uint16_t start,
                                           const std::vector<uint8_t>& data, uint8_t number, bool damaged,
                                           bool padded) {
    // Every header byte starts as `number`, so the number also fills each byte that no address or
    // check overwrites.
    std::vector<uint8_t> bytes(reading.header_bytes, number);
    const uint32_t end = start + static_cast<uint32_t>(data.size());
    bytes[reading.start_at] = static_cast<uint8_t>(start);
    bytes[reading.start_at + 1] = static_cast<uint8_t>(start >> 8);
    bytes[reading.end_at] = static_cast<uint8_t>(end);
    bytes[reading.end_at + 1] = static_cast<uint8_t>(end >> 8);
    uint8_t check = 0;
    for (uint8_t value : data) check ^= value;
    if (damaged) check ^= 0x10;
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Whether the check goes after the data or into its header slot depends on check_at; padding
    // is added only after this.
    if (reading.check_at == kCheckAfterData) {
        bytes.push_back(check);
    } else {
        bytes[reading.check_at] = check;
    }
    if (reading.pads_to_page && padded) bytes.insert(bytes.end(), ocean_new_filler_bytes(data.size()), 0);
    return bytes;
}

std::vector<uint8_t> ocean_new_f1_end_pulses(const TwoWidthFamily& row) {
    std::vector<uint8_t> pulses;
    append_two_width_byte(&pulses, row, 0xFF);
    // One and a half times the one width, with integer halving: a width of 45 gives 67.
    pulses.push_back(static_cast<uint8_t>(row.one_pulse + row.one_pulse / 2));
    return pulses;
}
