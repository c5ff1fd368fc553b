/*
 * Encodes one Wildload chain as a single block. Each sub-block is written as its header, then its
 * bytes from the highest address down, each XORed with its address, then the check. A zeroed
 * header ends the chain, followed by a shortened stop check and any stray pulses.
 */
#include "writers/two_width/wildload_encoder.h"

#include "writers/two_width/turbo_encoder.h"
#include "families/two_width/wildload.h"

size_t wildload_sub_block_pulses(const WildloadSubBlock& sub_block) {
    // Header, data and the check byte, at eight pulses each.
    return (kWildloadHeaderBytes + sub_block.bytes.size() + 1) * 8;
}

void append_wildload_chain(std::vector<uint8_t>* out, const std::vector<WildloadSubBlock>& sub_blocks,
                           size_t pilot_bytes, size_t stray_pulses) {
    std::vector<uint8_t> bytes;
    for (const WildloadSubBlock& sub : sub_blocks) {
        const uint32_t size = static_cast<uint32_t>(sub.bytes.size());
        // The end is inclusive. For an empty sub-block it is start-1, and no bytes follow.
        const uint32_t end = sub.start + size - 1;
        bytes.insert(bytes.end(), {static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8),
                                   static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), sub.skipped});
        uint8_t check = 0;
        for (uint32_t i = 0; i < size; ++i) {
            const uint8_t plain = sub.bytes[size - 1 - i];
            // start 0x1000 with three bytes gives end 0x1002. The bytes written are bytes[2]^0x02,
            // bytes[1]^0x01, bytes[0]^0x00. The check is the XOR of the plain bytes.
            bytes.push_back(static_cast<uint8_t>(plain ^ static_cast<uint8_t>(end - i)));
            check ^= plain;
        }
        bytes.push_back(sub.damage_check ? static_cast<uint8_t>(check ^ 0x21) : check);
    }
    // A zeroed header marks the stop block.
    bytes.insert(bytes.end(), kWildloadHeaderBytes, 0);
    append_two_width_block(out, kWildloadRow, pilot_bytes, bytes.data(), bytes.size());
    // The stop block's check, $00, cut to its first 7 pulses.
    out->insert(out->end(), kWildloadStopLastPulses, kWildloadRow.zero_pulse);
    out->insert(out->end(), stray_pulses, kWildloadRow.zero_pulse);
}
