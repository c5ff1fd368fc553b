// Writes the blocks of the two-width plug-ins whose decoders
// families/two_width/plug_ins.h declares, from each format's facts: for
// the tests' tapes, the fuzzer's seeds and the scan bench's mixed tape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoding/two_width/rows.h"

// Microload and Rainbow Arts F1/F2: the bytes after the sync, for
// append_two_width_block() with the family's row.
inline constexpr size_t kMicroloadPilotBytes = 255;
inline constexpr size_t kRainbowArtsPilotBytes = 800;

// `lead` (Rainbow Arts F1's block number, F2's three name bytes; none for
// Microload), start, $10000 - size, the data, their XOR (spoilt when asked).
std::vector<uint8_t> microload_block(const std::vector<uint8_t>& lead, uint16_t start,
                                     const std::vector<uint8_t>& data, bool damage_check = false);

// Wildload's chains.
inline constexpr size_t kWildloadPilotBytes = 256;

struct WildloadSubBlock {
    uint16_t start = 0;          // the lowest address
    std::vector<uint8_t> bytes;  // from the lowest address up
    uint8_t skipped = 0;         // the byte after the size, which the loader skips
    bool damage_check = false;
};

// Pulses on tape of one sub-block (after the sync): end, size, the skipped
// byte, the bytes from the highest address down, each enciphered, their
// XOR.
size_t wildload_sub_block_pulses(const WildloadSubBlock& sub_block);
// The stop block: five bytes and a last byte of 7 pulses.
inline constexpr size_t kWildloadStopPulses = 47;

// One chain: pilot, sync, the sub-blocks, the stop block, then
// `stray_pulses` short pulses.
void append_wildload_chain(std::vector<uint8_t>* out, const std::vector<WildloadSubBlock>& sub_blocks,
                           size_t pilot_bytes = kWildloadPilotBytes, size_t stray_pulses = 0);

// Action Replay's tape saves.
inline constexpr size_t kActionReplayPilotBits = 2048;

// Pulses on tape before the data: the pilot's 1 bits, its 0 bit, the sync
// and the header.
inline constexpr size_t kActionReplayLeadPulses = kActionReplayPilotBits + 1 + (2 + 8) * 8;

// Pilot, sync, header, then `data` to load at `start`, at the speed the
// `speed` byte names; the header's XOR spoilt when asked.
void append_action_replay_save(std::vector<uint8_t>* out, uint16_t start, const std::vector<uint8_t>& data,
                               uint8_t speed, bool damage_check = false);

// Mega-Save: the bytes after the row's sync, for append_two_width_block()
// with one speed's row, and the lead-in before the pilot.
inline constexpr size_t kMegaSavePilotBytes = 128;
inline constexpr size_t kMegaSaveLeadInBytes = 40;

// The rest of the rising run, the marker $01, the header (start, end,
// exec, the two flags: 1 and 0 before another block, 0 and 1 on the last,
// two spare bytes), the data, the XOR of the data (spoilt when `damaged`).
std::vector<uint8_t> mega_save_block_bytes(uint16_t start, const std::vector<uint8_t>& data, uint16_t exec,
                                           bool last, bool damaged = false);

// `count` bytes of $20 at `row`'s widths.
void append_mega_save_lead_in(std::vector<uint8_t>* out, const TwoWidthFamily& row, size_t count);
