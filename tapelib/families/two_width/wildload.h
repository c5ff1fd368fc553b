// Wildload: $30 for 0, $47 for 1, threshold $3C, least significant bit
// first, a pilot of $A0 bytes and the sync $0A .. $01 (Microload's, at
// other widths). After the sync a chain of sub-blocks with no pilot
// between them:
//
//   end (the highest address, where the first data byte goes), size,
//   one byte the loader skips, `size` data bytes sent from the highest
//   address down, each XOR the low byte of its own address, then the XOR
//   of the deciphered bytes.
//
// A stop block (end 0, size 0: five bytes, then a byte of only 7 pulses,
// sometimes a few stray pulses after) ends the chain. One block per
// sub-block, its payload the deciphered bytes from the lowest address up;
// the stop block carries none. Only the chain's head begins a load.
#pragma once

#include <cstddef>
#include <memory>

#include "decoding/detector.h"
#include "decoding/two_width_rows.h"

struct ScanEvents;

extern const TwoWidthFamily kWildloadRow;

inline constexpr size_t kWildloadHeaderBytes = 5;  // end, size, the skipped byte
inline constexpr uint32_t kWildloadStopLastPulses = 7;

std::unique_ptr<FamilyDetector> make_wildload_detector(ScanEvents* events);
