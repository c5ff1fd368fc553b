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
inline constexpr size_t kPowerLoadPilotBytes = 1040;
// Power Load's pulses, a little longer than Turbo Tape 64's.
inline constexpr uint8_t kPowerLoadZeroPulse = 0x1C;
inline constexpr uint8_t kPowerLoadOnePulse = 0x29;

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
// $00 (the sync's last byte), the data, `extra` bytes the loader reads on
// past it, the XOR of both (spoilt when asked), a trailer of eight $00.
std::vector<uint8_t> power_load_block(const std::vector<uint8_t>& data, const std::vector<uint8_t>& extra,
                                      bool damage_check = false);
// A Power Load boot program as its ROM data block carries it (the variant
// that begins $A9 $37 $85), setting the block's start and end (exclusive).
std::vector<uint8_t> power_load_boot(uint16_t start, uint16_t end);
