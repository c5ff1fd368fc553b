// The loaders that write Turbo Tape 64's pulses, pilot ($02) and sync
// ($09 .. $01) but another block after it: the one place where the bytes
// after that sync are told apart, once Turbo Tape 64's own reading
// (turbo_tape64.h) has found they are not one of its headers or the data
// a header announced.
//
// | family          | after the sync                                         | check        |
// |-----------------|--------------------------------------------------------|--------------|
// | Anirog          | $01, start, end, data                                  | none         |
// | Turbo 220       | start, end, exec (hi, lo), data                        | none         |
// | LK Avalon       | $00, end (hi, lo), start (hi, lo), data, check         | XOR of all   |
// | American Action | flag, name, size-1 (hi, lo), start (hi, lo), data      | none         |
//
// LK Avalon is taken on its check. The families without one are taken only
// where their header's addresses make sense and the block ends (its pulses
// stop) within kLookalikeTrailerBytes of where that header says; American
// Action's name must be printable. Anything else stays an unnamed Turbo
// Tape 64 block, never a block with a made-up name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/loader_family.h"
#include "model/tape_block.h"

// Bytes a block may run on past its data (a trailer) and still be read as
// one of the families without a check.
inline constexpr size_t kLookalikeTrailerBytes = 64;
// Where American Action's start address ($0801 or $0820, high byte first)
// is looked for: after the flag byte and a name of up to 19 characters.
inline constexpr size_t kAmericanActionMaxName = 19;
// Bytes after the sync that settle every family's header.
inline constexpr size_t kLookalikeHeaderBytes = 1 + kAmericanActionMaxName + 4;

struct LookalikeBlock {
    LoaderFamily family = LoaderFamily::kTurboTape64;
    uint16_t start = 0;
    size_t data_from = 0;  // index of the first data byte after the sync
    size_t size = 0;       // data bytes
    size_t length = 0;     // bytes after the sync up to the check byte's end, or the data's
    CheckState check = CheckState::kNone;
    bool has_name = false;
    std::string name;
};

// `bytes`, `count` of them, follow a Turbo Tape sync up to where the
// pulses stopped. True with the family that wrote them.
bool read_turbo_lookalike(const uint8_t* bytes, size_t count, LookalikeBlock* block);

// Power Load writes Turbo Tape's pulses and a sync ending in $00, then
// data, a few bytes more, a check and a trailer of $00: a Turbo Tape data
// block without its header to look at. Only its boot program tells it
// apart, and says where the block loads.
struct PowerLoadBoot {
    uint16_t start = 0;
    uint16_t end = 0;  // exclusive; 0 where the boot gives none that makes sense
};

// The boot program's bytes (a ROM data block's payload): one of the two
// Power Load boots, by their first bytes, with the addresses they set.
bool read_power_load_boot(const uint8_t* boot, size_t size, PowerLoadBoot* found);

// The bytes after the sync, the $00 first: the check is the last byte
// before the trailer's $00s and makes the XOR of all bytes from the first
// after the $00 zero; the payload is every byte before it.
bool read_power_load(const uint8_t* bytes, size_t count, const PowerLoadBoot& boot, LookalikeBlock* block);
