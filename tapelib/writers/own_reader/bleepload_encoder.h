// Writes Bleepload, Bleepload Special and Bleepload Trigger blocks
// (bleepload.h) as their loader lays them on tape: for the tests' tapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bit-1 pulses before a chain's head, as real tapes carry them.
inline constexpr size_t kBleeploadLeaderPulses = 2040;
inline constexpr size_t kBleeploadSpecialLeaderPulses = 1600;
// Between two Bleepload blocks: a short pause (0.12 s seen).
inline constexpr uint32_t kBleeploadPauseCycles = 120000;

// Eight pulses, most significant bit first.
void append_bleepload_byte(std::vector<uint8_t>* out, uint8_t value);
// `count` 1 bits: a head's leader or a chain's trailer.
void append_bleepload_ones(std::vector<uint8_t>* out, size_t count);

struct BleeploadBlock {
    uint8_t pilot = 0;      // this block's pb
    uint8_t next_pilot = 0;  // the pb it announces for the block after it
    uint8_t number = 0;     // block 0 carries 64 bytes, the others 256
    uint16_t load = 0;
    std::vector<uint8_t> data;
    uint8_t dummies = 1;  // bytes the loader skips after the data
    uint16_t exec = 0;
    bool damage_check = false;  // write a check byte that does not fit
};

// From the pilot: pb ten times, pb XOR $FF, pb, then the block.
void append_bleepload_block(std::vector<uint8_t>* out, const BleeploadBlock& block);

// A chain's trigger, straight after its last block: four addresses (the
// first page aligned, so its first byte is $00), then `trailer` 1 bits.
void append_bleepload_trigger(std::vector<uint8_t>* out, const uint16_t addresses[4], size_t trailer);

struct BleeploadSpecialBlock {
    uint8_t pilot = 0;  // the chain's pb
    uint8_t number = 0;
    uint16_t load = 0;
    uint16_t chain_end = 0;  // exclusive; the block that reaches it ends the chain
    uint16_t exec = 0;
    std::vector<uint8_t> data;  // 256 bytes
    bool damage_check = false;
};

// From the pilot: pb ten times, pb XOR $FF, pb, then the sub-block.
void append_bleepload_special_block(std::vector<uint8_t>* out, const BleeploadSpecialBlock& block);
