// Writes Visiload tapes from the format's facts: the boot program that
// carries the loader's parameters, and chains of blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/boot_keyed/visiload.h"

// The pulses of one byte: the extra bits (1), then the eight data bits.
void append_visiload_byte(std::vector<uint8_t>* out, const BitTiming& timing, const VisiloadFraming& framing,
                          uint8_t value);

// A boot program of kVisiloadBootBytes holding the loader's code patterns
// for a type (index into kVisiloadTypes) and a starting framing.
std::vector<uint8_t> visiload_boot_data(size_t type, const VisiloadFraming& framing);

struct VisiloadBlock {
    uint16_t start = 0;
    std::vector<uint8_t> data;  // end - start bytes
};

// Where a block lies in the pulses written: its first pulse (pilot or
// header), its first pulse after the sync (its header), one past its last.
struct VisiloadPlaces {
    size_t offset = 0, data_offset = 0, end_offset = 0;
};

inline constexpr size_t kVisiloadPilotBytes = 256;
inline constexpr size_t kVisiloadResyncPilotBytes = 40;

// A chain: the pilot and sync, then each block in the framing the blocks
// before it set (a block that loads into the loader changes it for the
// ones after; one at kVisiloadResyncAddress puts a pilot and the sync
// before the next). `framing` starts as the boot's and ends as the
// chain's last. Places are indices into `out`.
std::vector<VisiloadPlaces> append_visiload_chain(std::vector<uint8_t>* out, const BitTiming& timing,
                                                  VisiloadFraming* framing, const std::vector<VisiloadBlock>& blocks,
                                                  size_t pilot_bytes = kVisiloadPilotBytes);
