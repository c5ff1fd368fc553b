/*
 * Encodes Visiload boot programs and block chains as pulses, where the framing (bit order, bits
 * per byte, extra header bytes) can change between blocks. Each byte is framing.bits_per_byte - 8
 * leading one pulses, then eight data bits. The chain takes the framing by pointer and updates it
 * through visiload_block_change after each block, as the reader would. A resync puts a short pilot
 * and the sync before the next block.
 */
#include "writers/boot_keyed/visiload_encoder.h"

#include <algorithm>

void append_visiload_byte(std::vector<uint8_t>* out, const BitTiming& timing, const VisiloadFraming& framing,
                          uint8_t value) {
    // Nothing is added when bits_per_byte is 8 or less; with 10, two 1 pulses come before the data
    // bits.
    for (uint32_t i = 8; i < framing.bits_per_byte; ++i) out->push_back(timing.one_pulse);
    const uint32_t bits = tape_order(value, framing.msb_first);
    for (int i = 7; i >= 0; --i) out->push_back((bits >> i & 1u) != 0 ? timing.one_pulse : timing.zero_pulse);
}

std::vector<uint8_t> visiload_boot_data(size_t type, const VisiloadFraming& framing) {
    // NOPs around the loader code the patterns come from.
    std::vector<uint8_t> data(kVisiloadBootBytes, 0xEA);
    // `type` must be a valid index into kVisiloadTypes.
    const uint16_t timer = kVisiloadTypes[type].threshold_cycles;
    const uint8_t order = framing.msb_first ? kVisiloadRol : kVisiloadRor;
    // Truncated to 8 bits.
    const uint8_t count = static_cast<uint8_t>(framing.extra_header_bytes + kVisiloadHeaderCountBase);
    // Each entry copies one pattern and patches two of its bytes: the timer low and high bytes at
    // 0x20, the rotate opcode and bits per byte at 0x60, and the header count and 0x4C at 0xA0.
    const struct {
        const CodePattern* pattern;
        size_t at;
        size_t value_at[2];
        uint8_t value[2];
    } places[] = {
        {&kVisiloadTimerPattern, 0x20, {1, 6}, {static_cast<uint8_t>(timer), static_cast<uint8_t>(timer >> 8)}},
        {&kVisiloadOrderPattern, 0x60, {7, 11}, {order, framing.bits_per_byte}},
        {&kVisiloadHeaderPattern, 0xA0, {1, 3}, {count, 0x4C}},
    };
    for (const auto& place : places) {
        put_code(&data, *place.pattern, place.at);
        data[place.at + place.value_at[0]] = place.value[0];
        data[place.at + place.value_at[1]] = place.value[1];
    }
    return data;
}

namespace {

void append_pilot(std::vector<uint8_t>* out, const BitTiming& timing, const VisiloadFraming& framing, size_t count) {
    for (size_t i = 0; i < count; ++i) append_visiload_byte(out, timing, framing, kVisiloadPilotByte);
    append_visiload_byte(out, timing, framing, kVisiloadSyncByte);
}

}  // namespace

std::vector<VisiloadPlaces> append_visiload_chain(std::vector<uint8_t>* out, const BitTiming& timing,
                                                  VisiloadFraming* framing, const std::vector<VisiloadBlock>& blocks,
                                                  size_t pilot_bytes) {
    std::vector<VisiloadPlaces> places;
    VisiloadPlaces place;
    place.offset = out->size();
    append_pilot(out, timing, *framing, pilot_bytes);
    bool resync = false;
    for (const VisiloadBlock& block : blocks) {
        // The first block's offset stays at the chain's pilot.
        if (!places.empty()) place.offset = out->size();
        if (resync) append_pilot(out, timing, *framing, kVisiloadResyncPilotBytes);
        // Without a resync this equals the offset.
        place.data_offset = out->size();
        // Wraps to 16 bits: start $FF00 with 256 bytes gives $0000.
        const uint16_t end = static_cast<uint16_t>(block.start + block.data.size());
        // The extra header bytes are $5A filler ahead of the end and start, which go high byte
        // first.
        for (size_t i = 0; i < framing->extra_header_bytes; ++i) append_visiload_byte(out, timing, *framing, 0x5A);
        const uint8_t header[] = {static_cast<uint8_t>(end >> 8), static_cast<uint8_t>(end),
                                  static_cast<uint8_t>(block.start >> 8), static_cast<uint8_t>(block.start)};
        for (uint8_t b : header) append_visiload_byte(out, timing, *framing, b);
        for (uint8_t b : block.data) append_visiload_byte(out, timing, *framing, b);
        // One byte goes out even where end = start.
        if (block.data.empty()) append_visiload_byte(out, timing, *framing, 0);
        place.end_offset = out->size();
        places.push_back(place);
        // The encoder changes its framing as the reader will.
        resync = !block.data.empty() &&
                 visiload_block_change(block.start, block.data[0], framing) == VisiloadChange::kResync;
    }
    return places;
}
