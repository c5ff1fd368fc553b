// The C16/Plus4 ROM loader's blocks. Its encoding is its own: waves of
// three lengths in the ratio 1 : 2 : 4 (short, long, word), a byte as a
// word-long marker, eight bits least significant first and an odd parity
// bit, each bit a short-long (0) or long-short (1) pair; a leader of short
// waves, a countdown $89..$81 ($09..$01 before the repeat), for a header
// the type byte and 191 bytes, for data end - start bytes, a check byte
// (XOR), and no end marker but one long wave and a short trailer. The
// limits between the three lengths follow each block's leader, as the ROM
// sets them, so the reader does not depend on the clock the values were
// written in.
#pragma once

#include <cstdint>
#include <memory>

#include "decoding/detector.h"

struct ScanEvents;

// Where the ROM keeps a header's bytes after the type byte.
inline constexpr uint16_t kC16TapeBuffer = 0x0333;

std::unique_ptr<FamilyDetector> make_c16_rom_detector(ScanEvents* events);
