// Writes Wildload chains (wildload.h): for the tests' tapes and the
// fuzzer's seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kWildloadPilotBytes = 256;

struct WildloadSubBlock {
    uint16_t start = 0;          // the lowest address
    std::vector<uint8_t> bytes;  // from the lowest address up
    uint8_t skipped = 0;         // the byte after the size, which the loader skips
    bool damage_check = false;
};

// Pulses on tape of one sub-block (after the sync): end, size, the skipped
// byte, the bytes from the highest address down, each enciphered, their
// XOR.
size_t wildload_sub_block_pulses(const WildloadSubBlock& sub_block);
// The stop block: five bytes and a last byte of 7 pulses.
inline constexpr size_t kWildloadStopPulses = 47;

// One chain: pilot, sync, the sub-blocks, the stop block, then
// `stray_pulses` short pulses.
void append_wildload_chain(std::vector<uint8_t>* out, const std::vector<WildloadSubBlock>& sub_blocks,
                           size_t pilot_bytes = kWildloadPilotBytes, size_t stray_pulses = 0);
