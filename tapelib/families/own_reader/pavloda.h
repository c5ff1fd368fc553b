// Pavloda: a 0 bit is one long pulse (about $3F), a 1 bit two short ones
// (about $1F; the second only re-arms the loader's timer, whatever its
// width); threshold $29, most significant bit first. A block: a pilot of
// 0 bits (about 2063), one 1 bit, then start, end (exclusive), the data and
// a check byte: the sum of the data bytes plus their count, modulo 256.
//
// There is no trailer: the check byte's last pulse is often cut short or
// merged into the silence after it. A damaged or missing last pulse after a
// lone short one completes a 1; otherwise that bit was a 0.
//
// With no header check, a block is listed only where its check fits, or
// where it fails but the pulses end right after the check byte (a damaged
// block of this loader, not a run of 0 bits in another loader's data).
// Every block is a load of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "decoding/detector.h"

struct ScanEvents;

inline constexpr uint8_t kPavlodaShortPulse = 0x1F;
inline constexpr uint8_t kPavlodaLongPulse = 0x3F;
inline constexpr uint8_t kPavlodaThreshold = 0x29;
inline constexpr uint32_t kPavlodaMinPilot = 500;  // 0 bits; tapes carry about 2063

// The check byte of `size` data bytes whose sum is `sum`.
inline uint8_t pavloda_check(uint32_t sum, uint32_t size) { return static_cast<uint8_t>(sum + size); }

std::unique_ptr<FamilyDetector> make_pavloda_detector(ScanEvents* events);
