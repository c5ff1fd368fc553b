// Writes programs in the C16/Plus4 ROM loader's tape encoding, as its ROM
// saves them (c16_rom_detector.h has the format), in version 1's whole
// waves of the C16's timer units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "writers/rom/rom_encoder.h"

// Whole waves, in C16 timer units: short, long and word.
inline constexpr uint8_t kC16ShortWave = 0x35;
inline constexpr uint8_t kC16LongWave = 0x6A;
inline constexpr uint8_t kC16WordWave = 0xD4;

inline constexpr size_t kC16LeaderWaves = 16382;      // before either first copy
inline constexpr size_t kC16RepeatLeaderWaves = 240;  // after the trailer, before the repeat
inline constexpr size_t kC16TrailerWaves = 194;       // after each copy's closing long wave
// Silence between a header's repeat and the data's leader, in cycles.
inline constexpr uint32_t kC16HeaderGapCycles = 500000;

// Marker (word, long), the eight bits least significant first and the odd
// parity bit, each bit two waves (short-long 0, long-short 1).
void append_c16_byte(std::vector<uint8_t>* out, uint8_t value);

// One copy: countdown from `countdown_start`, the bytes, their check byte
// (XOR), the closing long wave and the trailer.
void append_c16_copy(std::vector<uint8_t>* out, uint8_t countdown_start, const uint8_t* bytes, size_t size);

// How a program lies on a C16 tape: as the ROM saves it by default. Real
// tapes show one odd wave of about twice the short width where a first
// copy's trailer meets the repeat's leader.
struct C16Layout {
    uint8_t join_wave = 0;  // that wave's value (0: none)
};

// Header (type and 191 bytes) and data, each twice, with leaders; BASIC
// programs start at $1001.
void append_c16_program(std::vector<uint8_t>* out, const TapeProgram& program, const C16Layout& layout = {});

// A data file as the C16's ROM writes it, laid out as append_rom_data_file()
// lays out the C64's: the header (type 4), the file's bytes and its $00 end
// mark in blocks of type 2 and 191 bytes, each copy with its repeat; then,
// when asked, the end-of-tape block (type 5).
void append_c16_data_file(std::vector<uint8_t>* out, const TapeProgram& file, bool end_of_tape = false);
