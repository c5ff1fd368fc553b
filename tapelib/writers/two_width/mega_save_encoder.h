// Writes Mega-Save blocks (mega_save.h) from the format's facts: the bytes
// after the row's sync, for append_two_width_block() with one speed's row,
// and the lead-in before the pilot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoding/two_width_rows.h"

inline constexpr size_t kMegaSavePilotBytes = 128;
inline constexpr size_t kMegaSaveLeadInBytes = 40;

// The rest of the rising run, the marker $01, the header (start, end,
// exec, the two flags: 1 and 0 before another block, 0 and 1 on the last,
// two spare bytes), the data, the XOR of the data (spoilt when `damaged`).
std::vector<uint8_t> mega_save_block_bytes(uint16_t start, const std::vector<uint8_t>& data, uint16_t exec,
                                           bool last, bool damaged = false);

// `count` bytes of $20 at `row`'s widths.
void append_mega_save_lead_in(std::vector<uint8_t>* out, const TwoWidthFamily& row, size_t count);
