// Writes the blocks of the byte-pilot two-width families (Burner and its
// Mastertronic variant, Accolade, the XOR-checked block loaders) from the
// facts of each format: for the tests' tapes, the fuzzer's seeds and the
// scan bench's mixed tape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/boot_keyed/burner.h"
#include "families/two_width/plug_ins.h"
#include "families/two_width/freeload_and_clones.h"
#include "writers/rom/rom_encoder.h"

inline constexpr size_t kBurnerPilotBytes = 96;
inline constexpr size_t kBurnerSparePulses = 15;  // after every variant block

// A ROM boot file whose header's spare bytes carry a Burner loader's bit
// order, pilot and sync bytes at `layout`'s offsets, enciphered.
std::vector<uint8_t> burner_boot_header(const TapeProgram& boot, const BurnerLayout& layout, bool msb_first,
                                        uint8_t pilot, uint8_t sync);

// A ROM file as append_rom_program() writes it, with a header of our own.
void append_rom_file_with_header(std::vector<uint8_t>* out, const std::vector<uint8_t>& header,
                                 const std::vector<uint8_t>& body);

// Burner's bytes after the sync: start, end, data; the Mastertronic
// variant adds a marker and an exec address.
std::vector<uint8_t> burner_block_bytes(const TapeProgram& program, bool variant, uint8_t marker);

// Accolade's bytes after the sync: the header (name padded with $00,
// start, size, XOR), the pieces each with its XOR (the one numbered
// `damaged_piece` with a wrong one), one $00 of trailer.
std::vector<uint8_t> accolade_file_bytes(const char* name, const TapeProgram& program,
                                         size_t damaged_piece = SIZE_MAX);

// The XOR-checked block loaders' bytes after the sync, laid out as
// `layout` says: the header (block number `number` first where the layout
// has room before the addresses; the name, blank padded; the end address,
// inclusive where the format stores it so), the data, the XOR of the data
// (spoilt when `damaged`), and a $FF where the format ends with one.
std::vector<uint8_t> xor_block_bytes(const XorBlockLayout& layout, const TapeProgram& program, bool damaged = false,
                                     uint8_t number = 0);

// A family's decoder row with one variant's own pulse widths, for writing.
TwoWidthFamily with_widths(const TwoWidthFamily& row, uint8_t zero, uint8_t one);
