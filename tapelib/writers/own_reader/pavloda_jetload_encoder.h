// Writes Pavloda (pavloda.h) and Jetload (jetload.h) blocks as pulses: for
// the tests' tapes and the fuzzer's seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/own_reader/jetload.h"
#include "families/own_reader/pavloda.h"

inline constexpr size_t kPavlodaPilotPulses = 2063;
inline constexpr size_t kJetloadLeaderBits = 8;

// What became of a Pavloda block's last pulse (the check byte's last).
enum class PavlodaEnd : uint8_t {
    kWhole,
    kLost,  // merged into the silence after it: not written
    kCut,   // cut short to a sliver no loader reads as a pulse
};

// Pilot, the sync's 1 bit, start, end, the data, the check byte (wrong
// when `damage_check`).
void append_pavloda_block(std::vector<uint8_t>* out, uint16_t start, const std::vector<uint8_t>& data,
                          bool damage_check = false, PavlodaEnd last = PavlodaEnd::kWhole,
                          size_t pilot_pulses = kPavlodaPilotPulses);

// The leader's 0 bits, the sync, start, end, the data, at the given widths
// (the loader's by default).
void append_jetload_block(std::vector<uint8_t>* out, uint16_t start, const std::vector<uint8_t>& data,
                          size_t leader_bits = kJetloadLeaderBits, uint8_t zero = kJetloadZeroPulse,
                          uint8_t one = kJetloadOnePulse);

// The bytes Jetload's sync and header make for `start` and `size`: for
// hiding a look-alike in another loader's data.
std::vector<uint8_t> jetload_sync_and_header(uint16_t start, size_t size);
