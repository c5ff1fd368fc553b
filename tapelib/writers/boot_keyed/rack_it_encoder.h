// Writes Rack-It tapes from the format's facts: the boot program that
// carries the loader's parameters enciphered, and its blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/boot_keyed/rack_it.h"

inline constexpr size_t kRackItPilotBytes = 256;
inline constexpr size_t kRackItTrailerPulses = 8;  // 1 bits after every block
// Where in the boot the enciphered part begins ($04BD, loaded at $0316).
inline constexpr size_t kRackItEncipheredAt = 0x04BD - kRackItBootAddress;

// How the boot's deciphering loop gets its key: immediate (the key is
// `parameters.key`) or from one of the two known zero-page places (the key
// is that place's).
enum class RackItKeyForm : uint8_t { kImmediate, kZeroPage79, kZeroPage7C };

// The key the loop uses.
uint8_t rack_it_key(const RackItParameters& parameters, RackItKeyForm form);

// A boot program loading at kRackItBootAddress: the deciphering loop in
// the plain part, the loader's code patterns for `parameters` after
// kRackItEncipheredAt, XOR the key. `enciphered` false leaves the
// patterns plain (no loader reads them so).
std::vector<uint8_t> rack_it_boot_data(const RackItParameters& parameters, RackItKeyForm form,
                                       bool enciphered = true);

struct RackItBlock {
    uint16_t start = 0;
    std::vector<uint8_t> data;  // plain; end = start + size (0 for $10000)
    uint8_t data_key = 0;       // not on tape in the 7-byte kind
    uint8_t bank = 0x37;
    uint8_t number = 0;
};

// The bytes after the sync: the header and the data XOR its key; the check
// spoilt where `damaged`.
std::vector<uint8_t> rack_it_block_bytes(const RackItParameters& parameters, const RackItBlock& block,
                                         bool damaged = false);

// Pilot, sync, the block's bytes and kRackItTrailerPulses of 1 bits.
void append_rack_it_block(std::vector<uint8_t>* out, const RackItParameters& parameters, const RackItBlock& block,
                          size_t pilot_bytes = kRackItPilotBytes);
