// Writes the blocks of Turbo Tape 64's look-alikes (turbo_tape64_lookalikes.h):
// the bytes after the $09 .. $01 sync, for append_two_width_block() with
// the kTurboTape64 row (same pulses, pilot and sync).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pilot bytes ($02) as the loaders write them.
inline constexpr size_t kAnirogPilotBytes = 247;
inline constexpr size_t kTurbo220PilotBytes = 64;
inline constexpr size_t kLkAvalonPilotBytes = 50;
inline constexpr size_t kAmericanActionPilotBytes = 64;

// $01, start, end (exclusive), the data.
std::vector<uint8_t> anirog_block(uint16_t start, const std::vector<uint8_t>& data);
// start, end, exec (hi, lo), the data.
std::vector<uint8_t> turbo220_block(uint16_t start, uint16_t exec, const std::vector<uint8_t>& data);
// $00 (the sync's last byte), end (hi, lo), start (hi, lo), the data, the
// XOR of the four address bytes and the data (spoilt when asked).
std::vector<uint8_t> lk_avalon_block(uint16_t start, const std::vector<uint8_t>& data, bool damage_check = false);
// A flag byte, the name (PETSCII, no length stored), size-1 (hi, lo),
// start (hi, lo), the data.
std::vector<uint8_t> american_action_block(uint8_t flag, const std::string& name, uint16_t start,
                                           const std::vector<uint8_t>& data);
