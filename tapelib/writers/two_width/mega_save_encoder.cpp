/*
 * Builds the bytes of a Mega-Save block that follow the row's sync, and writes the lead-in of
 * repeated bytes at a row's widths.
 */
#include "writers/two_width/mega_save_encoder.h"

#include "families/two_width/mega_save.h"
#include "writers/two_width/turbo_encoder.h"

std::vector<uint8_t> mega_save_block_bytes(uint16_t start, const std::vector<uint8_t>& data, uint16_t exec,
                                           bool last, bool damaged) {
    std::vector<uint8_t> bytes;
    // The rising run carries on from where the row's sync stops: byte i is kMegaSavePilotByte + 1
    // + i, wrapping at 8 bits, for i from kMegaSaveRowSyncBytes up to kMegaSaveRunBytes.
    for (size_t i = kMegaSaveRowSyncBytes; i < kMegaSaveRunBytes; ++i) {
        bytes.push_back(static_cast<uint8_t>(kMegaSavePilotByte + 1 + i));
    }
    bytes.push_back(0x01);
    // End is one past the last byte and is cut to 16 bits in the header: 16384 bytes at $C000 give
    // $0000.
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
    // Flips bit 2 of the XOR to spoil the check.
    bytes.push_back(damaged ? static_cast<uint8_t>(check ^ 0x04) : check);
    return bytes;
}

void append_mega_save_lead_in(std::vector<uint8_t>* out, const TwoWidthFamily& row, size_t count) {
    for (size_t i = 0; i < count; ++i) append_two_width_byte(out, row, kMegaSaveLeadInByte);
}
