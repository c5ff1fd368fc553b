/*
 * Builds the tape layouts of several two-width plug-in loaders. Microload and Mega-Save blocks
 * come out as bytes after the sync, for the caller to encode. Wildload chains and Action Replay
 * saves are appended straight to a pulse vector. Each block ends in an XOR of its plain data, and
 * a flag can spoil that XOR with a fixed bit so a test tape fails its check.
 */
#include "writers/two_width/plug_in_encoders.h"

#include "families/two_width/plug_ins.h"
#include "writers/bit_pilot/bit_pilot_encoder.h"
#include "writers/two_width/turbo_encoder.h"

std::vector<uint8_t> microload_block(const std::vector<uint8_t>& lead, uint16_t start,
                                     const std::vector<uint8_t>& data, bool damage_check) {
    std::vector<uint8_t> out = lead;
    // Stored as $10000 minus the size, low byte first: 3 bytes give $FFFD, pushed as $FD, $FF.
    const uint32_t field = 0x10000u - static_cast<uint32_t>(data.size());
    out.push_back(static_cast<uint8_t>(start));
    out.push_back(static_cast<uint8_t>(start >> 8));
    out.push_back(static_cast<uint8_t>(field));
    out.push_back(static_cast<uint8_t>(field >> 8));
    uint8_t check = 0;
    for (uint8_t value : data) {
        out.push_back(value);
        check ^= value;
    }
    out.push_back(damage_check ? static_cast<uint8_t>(check ^ 0x10) : check);
    return out;
}

size_t wildload_sub_block_pulses(const WildloadSubBlock& sub_block) {
    // The header, the data and the check byte, 8 pulses each: 10 data bytes give
    // (kWildloadHeaderBytes + 11) * 8.
    return (kWildloadHeaderBytes + sub_block.bytes.size() + 1) * 8;
}

void append_wildload_chain(std::vector<uint8_t>* out, const std::vector<WildloadSubBlock>& sub_blocks,
                           size_t pilot_bytes, size_t stray_pulses) {
    std::vector<uint8_t> bytes;
    for (const WildloadSubBlock& sub : sub_blocks) {
        const uint32_t size = static_cast<uint32_t>(sub.bytes.size());
        // The end is the last byte's own address: 16 bytes at $1000 give $100F.
        const uint32_t end = sub.start + size - 1;
        bytes.insert(bytes.end(), {static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8),
                                   static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), sub.skipped});
        uint8_t check = 0;
        // Bytes go out from the highest address down, each XORed with the low byte of its own
        // address: the first is bytes[size-1] ^ (end & $FF). The check covers the plain bytes.
        for (uint32_t i = 0; i < size; ++i) {
            const uint8_t plain = sub.bytes[size - 1 - i];
            bytes.push_back(static_cast<uint8_t>(plain ^ static_cast<uint8_t>(end - i)));
            check ^= plain;
        }
        bytes.push_back(sub.damage_check ? static_cast<uint8_t>(check ^ 0x21) : check);
    }
    // A header of zeros forms the stop block that ends the chain; its $00 check is written
    // separately below.
    bytes.insert(bytes.end(), kWildloadHeaderBytes, 0);
    append_two_width_block(out, kWildloadRow, pilot_bytes, bytes.data(), bytes.size());
    // The stop block's check, $00, cut to its first 7 pulses.
    out->insert(out->end(), kWildloadStopLastPulses, kWildloadRow.zero_pulse);
    // The stray pulses are extra zero-width pulses after the cut-off check.
    out->insert(out->end(), stray_pulses, kWildloadRow.zero_pulse);
}

void append_action_replay_save(std::vector<uint8_t>* out, uint16_t start, const std::vector<uint8_t>& data,
                               uint8_t speed, bool damage_check) {
    // The size is stored high byte first as $10000 minus it: 256 bytes give $FF, $00.
    const uint32_t field = 0x10000u - static_cast<uint32_t>(data.size());
    uint8_t check = 0;
    for (uint8_t value : data) check ^= value;
    if (damage_check) check ^= 0x08;
    const uint8_t header[kActionReplayHeaderBytes] = {
        static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field), static_cast<uint8_t>(start >> 8),
        static_cast<uint8_t>(start),      check,                       0x00,
        speed,                            0x00,
    };
    // The pilot, sync and header always use the row's widths; only the data below switches to the
    // fast pair when the speed byte asks.
    append_bit_pilot(out, kActionReplayRow, kActionReplayPilotBits);
    for (size_t i = 0; i < kActionReplayRow.sync_length; ++i) append_two_width_byte(out, kActionReplayRow, kActionReplayRow.sync[i]);
    for (uint8_t value : header) append_two_width_byte(out, kActionReplayRow, value);
    TwoWidthFamily data_row = kActionReplayRow;
    if (speed == kActionReplayFast) {
        data_row.zero_pulse = kActionReplayFastZero;
        data_row.one_pulse = kActionReplayFastOne;
    }
    for (uint8_t value : data) append_two_width_byte(out, data_row, value);
}

std::vector<uint8_t> mega_save_block_bytes(uint16_t start, const std::vector<uint8_t>& data, uint16_t exec,
                                           bool last, bool damaged) {
    std::vector<uint8_t> bytes;
    // The run carries on from the sync's last byte: byte i is kMegaSavePilotByte + 1 + i, wrapping
    // at 8 bits.
    for (size_t i = kMegaSaveRowSyncBytes; i < kMegaSaveRunBytes; ++i) {
        bytes.push_back(static_cast<uint8_t>(kMegaSavePilotByte + 1 + i));
    }
    bytes.push_back(0x01);
    // End is one past the last byte, cut to 16 bits in the header, so $C000 plus $4000 bytes
    // stores $0000.
    const uint32_t end = start + static_cast<uint32_t>(data.size());
    const uint8_t header[kMegaSaveHeaderBytes] = {
        static_cast<uint8_t>(start), static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(end),
        static_cast<uint8_t>(end >> 8), static_cast<uint8_t>(exec), static_cast<uint8_t>(exec >> 8),
        static_cast<uint8_t>(last ? 0 : 1), static_cast<uint8_t>(last ? 1 : 0), 0, 0,
    };
    bytes.insert(bytes.end(), header, header + kMegaSaveHeaderBytes);
    uint8_t check = 0;
    for (uint8_t value : data) check ^= value;
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(damaged ? static_cast<uint8_t>(check ^ 0x04) : check);
    return bytes;
}

void append_mega_save_lead_in(std::vector<uint8_t>* out, const TwoWidthFamily& row, size_t count) {
    // Each lead-in byte becomes 8 pulses at `row`'s widths, so the lead-in is count * 8 pulses.
    for (size_t i = 0; i < count; ++i) append_two_width_byte(out, row, kMegaSaveLeadInByte);
}
