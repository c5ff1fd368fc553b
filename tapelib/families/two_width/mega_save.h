// Mega-Save (the Cauldron, Hewson and Rainbird mastering loader): most
// significant bit first, at one of four speeds the boot file sets:
//
// | speed | 0 / 1 / threshold |
// |-------|-------------------|
// | T1    | $1A / $28 / $20   |
// | T2    | $26 / $36 / $2D   |
// | T3    | $36 / $47 / $3E   |
// | T4    | $56 / $A9 / $6B   |
//
// A block: a lead-in of $20 bytes (optional, any number), a pilot of $63
// bytes, the rising run $64, $65 .. $FF, one non-zero byte, a 10-byte
// header (start, end exclusive, exec, two flags, two bytes), the data, the
// XOR of the data. Which speed a tape uses is one byte of its boot header
// that is not known for sure, so every speed has its decoder. Every block
// is a load of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/detector.h"
#include "decoding/two_width_rows.h"

struct ScanEvents;

inline constexpr uint8_t kMegaSavePilotByte = 0x63;
inline constexpr uint8_t kMegaSaveLeadInByte = 0x20;
inline constexpr size_t kMegaSaveHeaderBytes = 10;
inline constexpr size_t kMegaSaveSpeeds = 4;

// T1 to T4; their sync holds the first bytes of the rising run, the
// format reads the rest.
extern const TwoWidthFamily kMegaSaveRows[kMegaSaveSpeeds];

// The sync's run from its first byte: how many of them the rows hold.
inline constexpr size_t kMegaSaveRowSyncBytes = 16;
inline constexpr size_t kMegaSaveRunBytes = 0x100 - 0x64;

// One detector, a decoder for each speed.
std::unique_ptr<FamilyDetector> make_mega_save_detector(ScanEvents* events);
