/*
 * Builds one Action Replay tape save as pulse bytes appended to `out`. A bit pilot, the row's sync
 * bytes and an eight-byte header all go out at the row's own widths. The data follows at the
 * widths that the speed byte selects.
 */
#include "writers/two_width/action_replay_encoder.h"

#include "families/two_width/action_replay.h"
#include "writers/bit_pilot/bit_pilot_encoder.h"
#include "writers/two_width/turbo_encoder.h"

void append_action_replay_save(std::vector<uint8_t>* out, uint16_t start, const std::vector<uint8_t>& data,
                               uint8_t speed, bool damage_check) {
    // The size is stored as $10000 minus it, cut to 16 bits, high byte first like the start: 256
    // bytes give $FF00, written $FF then $00.
    const uint32_t field = 0x10000u - static_cast<uint32_t>(data.size());
    uint8_t check = 0;
    for (uint8_t value : data) check ^= value;
    // Flipping bit 3 makes the stored XOR disagree with the data, so a loader's check fails on
    // this save.
    if (damage_check) check ^= 0x08;
    const uint8_t header[kActionReplayHeaderBytes] = {
        static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field), static_cast<uint8_t>(start >> 8),
        static_cast<uint8_t>(start),      check,                       0x00,
        speed,                            0x00,
    };
    append_bit_pilot(out, kActionReplayRow, kActionReplayPilotBits);
    for (size_t i = 0; i < kActionReplayRow.sync_length; ++i) append_two_width_byte(out, kActionReplayRow, kActionReplayRow.sync[i]);
    for (uint8_t value : header) append_two_width_byte(out, kActionReplayRow, value);
    TwoWidthFamily data_row = kActionReplayRow;
    // Only the data changes widths: the header is always read at the row's own widths, and only a
    // fast save's data takes the fast pulse pair.
    if (speed == kActionReplayFast) {
        data_row.zero_pulse = kActionReplayFastZero;
        data_row.one_pulse = kActionReplayFastOne;
    }
    for (uint8_t value : data) append_two_width_byte(out, data_row, value);
}
