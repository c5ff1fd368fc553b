// Writes the blocks of the loaders whose pilot is a run of single bits
// (Novaload, Novaload Special, Ocean/Imagine): for tapes made by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoding/two_width/rows.h"

// Pulse counts as the real tapes carry them.
inline constexpr size_t kNovaloadPilotBits = 2064;
inline constexpr size_t kNovaloadTrailerBits = 2030;
inline constexpr size_t kOceanPilotBits = 4112;
inline constexpr size_t kOceanTrailerBits = 2048;
inline constexpr size_t kOceanF3TrailerBytes = 64;

// `count` pulses of the family's pilot bit, then one of the other bit.
void append_bit_pilot(std::vector<uint8_t>* out, const TwoWidthFamily& family, size_t count);

// One Novaload file: pilot, $AA, name length, name, the three address
// fields, the data in 256-byte pieces with their running sums, trailer.
// `damage_sum`: the sum byte with this number (from 0) is written wrong.
void append_novaload_file(std::vector<uint8_t>* out, const std::string& name, uint16_t start,
                          const std::vector<uint8_t>& data, int damage_sum = -1);

// One page of a chain: its high address byte and 256 bytes.
struct ChainPage {
    uint8_t page = 0;
    std::vector<uint8_t> bytes;  // 256
    uint8_t control = 0;         // Ocean/Imagine: the byte before the page ($00 or $01 on the first)
};

// A Novaload Special chain: pilot, $AA $55, [page, 256 bytes, sum] each,
// $00, trailer. `damage_sum`: that sub-block's sum is written wrong.
void append_novaload_special_chain(std::vector<uint8_t>* out, const std::vector<ChainPage>& pages,
                                   int damage_sum = -1);

// An Ocean/Imagine chain of variant 1, 2 or 3: pilot, ($AA for 2 and 3),
// [control, page, 256 bytes] each, then the end: $00 $00 and a trailer of
// 0 bits (F1, F2), or $02 bytes (F3).
void append_ocean_chain(std::vector<uint8_t>* out, int variant, const std::vector<ChainPage>& pages);
