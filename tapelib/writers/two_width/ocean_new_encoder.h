// Writes the blocks of the loaders that share Freeload's pilot and sync
// (ocean_new.h) from each format's facts: the bytes after the sync, for
// append_two_width_block() with the row at the loader's own widths, and
// the pulses some of them end with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoding/two_width/rows.h"
#include "families/two_width/ocean_new.h"

inline constexpr size_t kOceanNewPilotBytes = 128;
// F4's blocks end with one pulse too short for a bit.
inline constexpr uint8_t kOceanNewSpike = 0x06;

// `reading`'s header (the block number, or F2's ID byte, is `number`; the
// end address $0000 for a block that ends at $10000), the data, the XOR of
// the data after it or in the header (spoilt when `damaged`), and F4's
// filler of $00 unless `padded` is false.
std::vector<uint8_t> ocean_new_block_bytes(const HeaderReading& reading, uint16_t start,
                                           const std::vector<uint8_t>& data, uint8_t number,
                                           bool damaged = false, bool padded = true);

// Ocean New F1's end: eight bits of $FF and one longer pulse, before the pause.
std::vector<uint8_t> ocean_new_f1_end_pulses(const TwoWidthFamily& row);
