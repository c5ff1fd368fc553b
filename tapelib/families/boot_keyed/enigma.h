// Enigma (Enigma Variations): a long pilot of $40, the sync $5A, then the
// file's bytes, raw: no header, no check. The addresses are in the code:
// file 1's in the boot file (after a JSR to the loader at $03C4 or
// $03C7), the later files' in file 1 (its n-th load call gives file
// n + 1). Where they cannot be found, a file is read up to the first
// pulse that makes no bit and listed without an address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoding/code_pattern.h"
#include "decoding/detector.h"
#include "decoding/two_width/rows.h"

struct ScanEvents;

extern const TwoWidthFamily kEnigma;
// Shorter pilots of $40 and $5A are Freeload's and its look-alikes' (a
// few dozen to a few hundred bytes). Enigma writes about 768; 600 leave
// room for the first bytes a tape loses to the motor's start or a worn
// leader, which would otherwise turn each file into a failing Freeload one.
inline constexpr size_t kEnigmaMinPilotBytes = 600;
inline constexpr size_t kEnigmaPilotBytes = 768;

// The boot's call of the loader, by shape ("lo"/"hi": file 1's start;
// "el"/"eh": its end, exclusive; "vl"/"vh": a vector holding file 1's
// entry point):
//   two pages: 20 C4 03 A9 lo 85 ?? A0 hi 84 ?? C8 C8 20 ?? 02, then
//              6C vl vh (JMP through the vector) or 4C el eh (JMP to it)
//   one page:  20 C7 03 A9 lo 85 ?? A0 hi 84 ?? C8 20 ?? 02 A0 ?? 6C vl vh
//   ranged:    20 C4 03 A9 lo 85 ?? A0 hi 84 ?? A9 el A0 eh 20 ?? 02 6C vl vh
inline constexpr CodePattern kEnigmaTwoPageCall = {
    {0x20, 0xC4, 0x03, 0xA9, kAnyByte, 0x85, kAnyByte, 0xA0, kAnyByte, 0x84, kAnyByte, 0xC8, 0xC8, 0x20, kAnyByte,
     0x02},
    16};
inline constexpr CodePattern kEnigmaOnePageCall = {
    {0x20, 0xC7, 0x03, 0xA9, kAnyByte, 0x85, kAnyByte, 0xA0, kAnyByte, 0x84, kAnyByte, 0xC8, 0x20, kAnyByte, 0x02,
     0xA0, kAnyByte, 0x6C, kAnyByte, kAnyByte},
    20};
inline constexpr CodePattern kEnigmaRangedCall = {
    {0x20, 0xC4, 0x03, 0xA9, kAnyByte, 0x85, kAnyByte, 0xA0, kAnyByte, 0x84, kAnyByte, 0xA9, kAnyByte, 0xA0, kAnyByte,
     0x20, kAnyByte, 0x02, 0x6C, kAnyByte, kAnyByte},
    21};
inline constexpr uint8_t kEnigmaJumpIndirect = 0x6C;
inline constexpr uint8_t kEnigmaJumpDirect = 0x4C;
// One title's boot (by its CRC-32) loads three pages with the two-page call.
inline constexpr uint32_t kEnigmaThreePageBootCrc = 0xAA370E0D;

// File 1's load calls ("sl"/"sh": start; "el"/"eh": end, exclusive):
//   A9 sl 85 ?? A9 sh 85 ?? A9 el A0 eh 20 ?? 02
//   A9 sl A2 sh 85 ?? 86 ?? A9 el A0 eh 20 ?? 02
inline constexpr CodePattern kEnigmaLoadCall = {
    {0xA9, kAnyByte, 0x85, kAnyByte, 0xA9, kAnyByte, 0x85, kAnyByte, 0xA9, kAnyByte, 0xA0, kAnyByte, 0x20, kAnyByte,
     0x02},
    15};
inline constexpr CodePattern kEnigmaLoadCallXy = {
    {0xA9, kAnyByte, 0xA2, kAnyByte, 0x85, kAnyByte, 0x86, kAnyByte, 0xA9, kAnyByte, 0xA0, kAnyByte, 0x20, kAnyByte,
     0x02},
    15};

// Where a file loads: [start, end).
struct EnigmaRange {
    uint16_t start = 0;
    uint32_t end = 0;
};

// File 1 as the boot names it.
struct EnigmaFirstFile {
    EnigmaRange range;
    bool has_entry = false;   // the entry point, or the vector that holds it, is known
    bool entry_vector = false;  // `entry` is a vector inside file 1
    uint16_t entry = 0;
};

// False where the boot data holds none of the call's shapes.
bool enigma_first_file(const std::vector<uint8_t>& boot_data, EnigmaFirstFile* first);

// The later files' ranges in file 1's bytes (loaded at first.range.start),
// in the order its load calls come from the entry point on.
std::vector<EnigmaRange> enigma_later_files(const EnigmaFirstFile& first, const std::vector<uint8_t>& file1);

std::unique_ptr<FamilyDetector> make_enigma_detector(ScanEvents* events);
