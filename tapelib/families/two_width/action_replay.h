// Action Replay's tape saves: $23 for 0, $53 for 1, threshold $3A, least
// significant bit first; a pilot of 1 bits, one 0 bit, the sync $52 $42,
// then an 8-byte header:
//
//   $10000 - size (high, low), start (high, low), XOR of the data,
//   one unused byte, the speed, one unused byte
//
// and the data straight after it, no pilot between: at the same widths
// for speed $D0, at $13 / $2B (threshold $22) for speed $11. Two blocks:
// the header (no payload; the check of the load is its XOR against the
// data) and the data, which carries on the header's load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/detector.h"
#include "decoding/two_width_rows.h"

struct ScanEvents;

extern const TwoWidthFamily kActionReplayRow;

inline constexpr size_t kActionReplayHeaderBytes = 8;
inline constexpr uint8_t kActionReplaySlow = 0xD0;  // speed byte: the data at the header's widths
inline constexpr uint8_t kActionReplayFast = 0x11;  // speed byte: the data at the widths below
inline constexpr uint8_t kActionReplayFastZero = 0x13;
inline constexpr uint8_t kActionReplayFastOne = 0x2B;
inline constexpr uint8_t kActionReplayFastThreshold = 0x22;

std::unique_ptr<FamilyDetector> make_action_replay_detector(ScanEvents* events);
