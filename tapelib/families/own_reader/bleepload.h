// Bleepload and its two relatives, read by one detector: they share their
// pulses ($30 for 0, $5A for 1, most significant bit first) and their
// pilot, a byte pb ten times and the sync pb XOR $FF, pb. pb is not fixed:
// a chain's head comes after a long leader of 1 bits and may use any pb;
// each Bleepload block names the pb of the block after it, and a Bleepload
// Special chain keeps its head's. So the detector follows a chain from its
// head, block by block, rather than seeking one pilot byte.
//
// - Bleepload block: next pb, block number, load address, 64 bytes (block
//   0) or 256, a count d and d bytes to skip, the XOR of the data, an exec
//   address.
// - Bleepload Trigger: 8 bytes (four addresses) straight after a chain's
//   last block where the next pb would be, its first byte $00; then a
//   leader-like trailer of 1 bits. No payload.
// - Bleepload Special sub-block: block number ($00 at the head, where a
//   Bleepload block has its non-zero next pb), load address, the chain's
//   end, an exec address, 256 bytes, their XOR. The chain ends with the
//   sub-block that reaches its end, then a trailer of 1 bits.
#pragma once

#include <cstdint>
#include <memory>

#include "decoding/detector.h"

struct ScanEvents;

struct BleeploadTiming {
    static constexpr uint8_t kZeroPulse = 0x30;
    static constexpr uint8_t kOnePulse = 0x5A;
    static constexpr uint8_t kThreshold = 0x46;
};

inline constexpr uint8_t kBleeploadHeadPilot = 0x0F;  // a Bleepload chain's first pb
inline constexpr size_t kBleeploadPilotBytes = 10;
inline constexpr size_t kBleeploadFirstDataBytes = 64;  // block 0
inline constexpr size_t kBleeploadDataBytes = 256;      // every other block, and Special's
inline constexpr size_t kBleeploadTriggerBytes = 8;

std::unique_ptr<FamilyDetector> make_bleepload_detector(ScanEvents* events);
