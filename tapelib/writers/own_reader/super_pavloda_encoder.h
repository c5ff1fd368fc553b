// Writes Super Pavloda (super_pavloda.h) chains as pulses: for the tests'
// tapes, the bench and the fuzzer's seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/own_reader/super_pavloda.h"

inline constexpr size_t kSuperPavlodaPrimaryLeader = 2068;
inline constexpr size_t kSuperPavlodaSecondaryLeader = 40;

// One sub-block's bytes after the sync (fields, data, check) and its
// leader's short pulses.
struct SuperPavlodaSubBlock {
    size_t leader = 0;
    std::vector<uint8_t> bytes;
};

// A chain loading `data` (1 byte or more) at `address`: the primary carries
// what is left over whole pages, ending at a page's end, the secondaries a
// page each.
std::vector<SuperPavlodaSubBlock> super_pavloda_chain(uint8_t block, uint16_t address,
                                                      const std::vector<uint8_t>& data);

// Where a sub-block's pulses lie: those before its bytes (leader, its
// medium pulse, the sync), and whether its last pulse, a medium one,
// carries a spare bit after the check's lone 0.
struct SuperPavlodaPulses {
    size_t before_bytes = 0;
    bool spare_bit = false;
};

// Leader, medium pulse, sync and `sub.bytes` at `widths` (short, medium,
// long: kSuperPavlodaT1Widths or kSuperPavlodaT2Widths).
SuperPavlodaPulses append_super_pavloda_sub_block(std::vector<uint8_t>* out, const uint8_t widths[3],
                                                  const SuperPavlodaSubBlock& sub);

// A whole chain, its sub-blocks one after the other.
void append_super_pavloda_chain(std::vector<uint8_t>* out, const uint8_t widths[3], uint8_t block, uint16_t address,
                                const std::vector<uint8_t>& data);
