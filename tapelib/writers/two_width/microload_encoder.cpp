/*
 * Builds a Microload-style block after the sync: the caller's lead bytes, then the start and
 * $10000 minus the size (both low byte first), the data, and its XOR.
 */
#include "writers/two_width/microload_encoder.h"

std::vector<uint8_t> microload_block(const std::vector<uint8_t>& lead, uint16_t start,
                                     const std::vector<uint8_t>& data, bool damage_check) {
    std::vector<uint8_t> out = lead;
    // 3 data bytes give $FFFD, which is pushed as $FD, $FF; an empty block gives $0000.
    const uint32_t field = 0x10000u - static_cast<uint32_t>(data.size());
    out.push_back(static_cast<uint8_t>(start));
    out.push_back(static_cast<uint8_t>(start >> 8));
    out.push_back(static_cast<uint8_t>(field));
    out.push_back(static_cast<uint8_t>(field >> 8));
    uint8_t check = 0;
    for (uint8_t value : data) {
        out.push_back(value);
        check ^= value;
    }
    out.push_back(damage_check ? static_cast<uint8_t>(check ^ 0x10) : check);
    return out;
}
