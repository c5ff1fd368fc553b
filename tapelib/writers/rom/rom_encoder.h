// Writes programs in the C64 ROM loader's tape encoding, at the C64's or
// the VIC-20's pulse widths, and whole tapes for either machine or the
// C16/Plus4 (c16_rom_encoder.h), versions 1 and 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/rom/rom_format.h"
#include "model/petscii.h"
#include "model/tape_machine.h"

struct TapeProgram {
    uint8_t name[kTapeNameLength] = {};  // PETSCII, padded with blanks
    uint16_t load_address = 0;
    std::vector<uint8_t> body;  // what is loaded at load_address; load_address + size <= $FFFF
};

struct MadeTape {
    std::vector<uint8_t> bytes;         // the whole TAP file
    std::vector<size_t> pilot_offsets;  // where each program's first pilot begins
};

// What tape make_tape writes: the machine (its ROM loader and its header
// byte), the video standard, and the TAP version (2: every value a half-wave).
struct MadeTapeSettings {
    Machine machine = Machine::kC64;
    Video video = Video::kPal;
    uint8_t version = 1;
};

// The header block's 192 bytes: type (BASIC when the program starts at
// `basic_start`), start and end (one past the last byte) addresses, the
// name, blanks.
std::vector<uint8_t> header_block(const TapeProgram& program, uint16_t basic_start = kBasicStart);

// A data file's blocks as the ROM writes them, each of the header's 192
// bytes: the header naming the file (the tape buffer as its addresses), the
// bytes and the end mark in records of 191, and, where the tape ends there,
// an end-of-tape block (else empty). Each machine writes them with its own
// pulses and gaps.
struct DataFileBlocks {
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> end_of_tape;
};
DataFileBlocks data_file_blocks(const TapeProgram& file, uint16_t buffer_start, bool end_of_tape);

// A marker, the eight bits least significant first and the odd parity bit.
void append_encoded_byte(std::vector<uint8_t>* out, uint8_t value, const RomPulseWidths& widths = kC64RomWidths);

// Sync countdown, the data, its check byte (XOR of the data) and the end
// of data marker. A countdown shorter than kSyncLength starts late: 5
// bytes before a first copy are $85 ... $81.
void append_block(std::vector<uint8_t>* out, uint8_t sync_start, const uint8_t* data,
                  size_t size, const RomPulseWidths& widths = kC64RomWidths, size_t countdown = kSyncLength);

void append_pulses(std::vector<uint8_t>* out, uint8_t pulse, size_t count);

// A zero byte and the cycle count in 24 bits, least significant first.
void append_long_count(std::vector<uint8_t>* out, uint32_t cycles);

// How a program lies on tape: as the ROM saves it by default. Real tapes
// differ: boot files whose data block holds less than their header
// announces, countdowns that start late, a data block saved once, a pause
// between header and data.
struct RomLayout {
    size_t data_bytes = ~size_t{0};  // the data block holds at most this many bytes of the body
    size_t countdown = kSyncLength;  // bytes of every countdown
    bool data_repeat = true;
    uint32_t pause_cycles = 0;  // silence after the header's trailer (0: none)
    const RomPulseWidths* widths = &kC64RomWidths;  // the machine's pulses
    uint16_t basic_start = kBasicStart;             // where a BASIC program's header says it loads
};

// Header and data, each twice, with their pilots.
void append_rom_program(std::vector<uint8_t>* out, const TapeProgram& program, const RomLayout& layout = {});
// The same in a machine's own pulse widths.
void append_rom_program(std::vector<uint8_t>* out, const TapeProgram& program, const RomPulseWidths& widths,
                        uint16_t basic_start = kBasicStart);

// A data file as the ROM writes it: its header (type 4, the name, the
// cassette buffer's addresses), then the file's bytes and the $00 that
// marks its end in blocks of the header's format (type 2 and 191 bytes,
// the last padded with blanks), each copy with its repeat and a pause
// between blocks; then, when asked, the end-of-tape block (type 5).
void append_rom_data_file(std::vector<uint8_t>* out, const TapeProgram& file, bool end_of_tape = false);
// Pause between a data file's blocks, in cycles: the motor stops while
// the program fills the next one.
inline constexpr uint32_t kRecordGapCycles = 300000;

// Header and data, each twice, with their pilots, in the machine's ROM
// loader's encoding; two seconds of silence between programs.
MadeTape make_tape(const std::vector<TapeProgram>& programs, const MadeTapeSettings& settings = {});

// Version 1 pulse data (after the header) as version 2's half-waves: each
// value split in two that add up to it, long counts too.
std::vector<uint8_t> half_waves(const uint8_t* pulses, size_t size);

// Sets the name from typed text, which must fit and map to PETSCII.
bool set_program_name(TapeProgram* program, const char* text);
