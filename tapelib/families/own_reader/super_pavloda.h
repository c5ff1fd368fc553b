// Super Pavloda T1 and T2: three pulse widths, short, medium and long (T1
// $2E/$45/$5C, T2 $3E/$5D/$7C: 2:3:4 both; a tape uses one set), read
// through a table of two states. Each pulse gives one or two bits, most
// significant first, and bytes are taken eight bits at a time whatever
// pulse the bits came from: one pulse can end a byte and begin the next.
//
// A sub-block: a leader of short pulses (0 bits, state 2) ended by one
// medium (state 1 from there), then the sync $66 $1B, then
//   primary (the first of a chain, leader about 2068): block no., sub-block
//     no. 0, stored address (lo, hi), secondaries, offset, a check of those
//     six; n = 256 - offset data bytes (offset 0: 256), their check. The
//     data loads at stored address + offset, so it ends at a page's end.
//   secondary (leader about 40): block no. (the chain's), sub-block no. k,
//     256 data bytes loading at stored address + 256 k, a check of all
//     258.
// Every check is the sum of the bytes it covers plus their count, modulo
// 256. A sub-block ending on a lone 0 bit in state 1 is written with a
// medium pulse whose spare bit is dropped; no trailer, and a pause may
// follow at once.
//
// One block per sub-block: the primary begins a load, its secondaries
// continue it (without the primary they have no address, and are not read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/detector.h"

struct ScanEvents;

inline constexpr uint8_t kSuperPavlodaT1Widths[3] = {0x2E, 0x45, 0x5C};  // short, medium, long
inline constexpr uint8_t kSuperPavlodaT2Widths[3] = {0x3E, 0x5D, 0x7C};
inline constexpr uint8_t kSuperPavlodaSync[2] = {0x66, 0x1B};
inline constexpr size_t kSuperPavlodaFieldBytes = 6;  // block no. to offset, before their check
inline constexpr size_t kSuperPavlodaPage = 256;
inline constexpr uint32_t kSuperPavlodaMinLeader = 512;     // a primary's short pulses; tapes carry about 2068
inline constexpr uint32_t kSuperPavlodaMinNextLeader = 16;  // a sub-block's within a chain; about 40

// The check of `count` bytes whose sum is `sum`.
inline uint8_t super_pavloda_check(uint32_t sum, size_t count) { return static_cast<uint8_t>(sum + count); }

std::unique_ptr<FamilyDetector> make_super_pavloda_detector(ScanEvents* events);
