// Jetload: pulses of about $33 (0) and $58 (1), threshold $3C, least
// significant bit first. A block: a few 0 bits of leader, the sync $D1
// $2E, start, end (exclusive), the data; no check (the loader jumps to the
// start address).
//
// Sixteen sync bits and no check identify little, and no boot file sign of
// the loader is known, so a block is listed only where its pulses plainly
// are this loader's and nothing else's:
// - at least kJetloadMinLeader 0 bits right before the sync;
// - end above start, and the pulses end (silence, a glitch, the tape's
//   end) within a byte's worth of pulses after the last data byte: a run
//   inside another loader's block goes on;
// - the mean short and long pulse over the block within about 12% of the
//   loader's widths (Accolade's blocks, at $29 / $4A, are read with the
//   same split and are not these).
// A block inside another family's block whose check fits is a look-alike
// (block_arbitration.h). Every block is a load of its own, check `none`.
#pragma once

#include <cstdint>
#include <memory>

#include "decoding/detector.h"

struct ScanEvents;

inline constexpr uint8_t kJetloadZeroPulse = 0x33;
inline constexpr uint8_t kJetloadOnePulse = 0x58;
inline constexpr uint8_t kJetloadThreshold = 0x3C;
inline constexpr uint8_t kJetloadSync[2] = {0xD1, 0x2E};
inline constexpr uint32_t kJetloadMinLeader = 4;

std::unique_ptr<FamilyDetector> make_jetload_detector(ScanEvents* events);
