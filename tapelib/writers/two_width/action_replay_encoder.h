// Writes Action Replay's tape saves (action_replay.h): for the tests'
// tapes and the fuzzer's seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kActionReplayPilotBits = 2048;

// Pulses on tape before the data: the pilot's 1 bits, its 0 bit, the sync
// and the header.
inline constexpr size_t kActionReplayLeadPulses = kActionReplayPilotBits + 1 + (2 + 8) * 8;

// Pilot, sync, header, then `data` to load at `start`, at the speed the
// `speed` byte names; the header's XOR spoilt when asked.
void append_action_replay_save(std::vector<uint8_t>* out, uint16_t start, const std::vector<uint8_t>& data,
                               uint8_t speed, bool damage_check = false);
