// Writes Microload and Rainbow Arts F1/F2 blocks (microload.h): the bytes
// after the sync, for append_two_width_block() with the family's row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kMicroloadPilotBytes = 255;
inline constexpr size_t kRainbowArtsPilotBytes = 800;

// `lead` (Rainbow Arts F1's block number, F2's three name bytes; none for
// Microload), start, $10000 - size, the data, their XOR (spoilt when asked).
std::vector<uint8_t> microload_block(const std::vector<uint8_t>& lead, uint16_t start,
                                     const std::vector<uint8_t>& data, bool damage_check = false);
