/*
 * Turns Pavloda and Jetload blocks into TAP pulse values appended to a caller's vector. Pavloda
 * bytes go most significant bit first, with a 1 as two short pulses and a 0 as one long pulse.
 * Jetload bytes go least significant bit first, one pulse per bit. Both headers store their start
 * and end addresses through push_address.
 */
#include "writers/own_reader/pavloda_jetload_encoder.h"

namespace {

void append_pavloda_byte(std::vector<uint8_t>* out, uint8_t value) {
    // A 1 takes two short pulses and a 0 one long pulse, so each byte is 8 to 16 pulses long.
    for (int bit = 7; bit >= 0; --bit) {
        if (((value >> bit) & 1) != 0) {
            out->push_back(kPavlodaShortPulse);
            out->push_back(kPavlodaShortPulse);
        } else {
            out->push_back(kPavlodaLongPulse);
        }
    }
}

void push_address(std::vector<uint8_t>* bytes, uint32_t address) {
    // Stores little-endian and keeps only the low 16 bits, so an end past $FFFF wraps: start $FF00
    // with 512 bytes stores end $0100.
    bytes->push_back(static_cast<uint8_t>(address));
    bytes->push_back(static_cast<uint8_t>(address >> 8));
}

}  // namespace

void append_pavloda_block(std::vector<uint8_t>* out, uint16_t start, const std::vector<uint8_t>& data,
                          bool damage_check, PavlodaEnd last, size_t pilot_pulses) {
    // The pilot is long pulses, which are 0 bits, so the first short pair reads as the sync's lone
    // 1.
    out->insert(out->end(), pilot_pulses, kPavlodaLongPulse);
    out->push_back(kPavlodaShortPulse);  // the sync: one 1 bit
    out->push_back(kPavlodaShortPulse);
    std::vector<uint8_t> bytes;
    push_address(&bytes, start);
    push_address(&bytes, start + static_cast<uint32_t>(data.size()));
    uint32_t sum = 0;
    for (uint8_t value : data) {
        bytes.push_back(value);
        sum += value;
    }
    // The check comes from pavloda_check over the byte sum and the data count. XOR 0x10 flips one
    // bit, so a damaged check can never match.
    const uint8_t check = pavloda_check(sum, static_cast<uint32_t>(data.size()));
    bytes.push_back(damage_check ? static_cast<uint8_t>(check ^ 0x10) : check);
    for (uint8_t value : bytes) append_pavloda_byte(out, value);
    // Both cases act on the check byte's least significant bit: the second short pulse of a 1, or
    // the long pulse of a 0.
    if (last == PavlodaEnd::kLost) out->pop_back();
    if (last == PavlodaEnd::kCut) out->back() = 0x05;
}

void append_jetload_block(std::vector<uint8_t>* out, uint16_t start, const std::vector<uint8_t>& data,
                          size_t leader_bits, uint8_t zero, uint8_t one) {
    out->insert(out->end(), leader_bits, zero);
    std::vector<uint8_t> bytes = jetload_sync_and_header(start, data.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
    for (uint8_t value : bytes) {
        for (int bit = 0; bit < 8; ++bit) out->push_back(((value >> bit) & 1) != 0 ? one : zero);
    }
}

std::vector<uint8_t> jetload_sync_and_header(uint16_t start, size_t size) {
    // The first two bytes of kJetloadSync, then start and end little-endian, make six bytes in
    // all.
    std::vector<uint8_t> bytes(kJetloadSync, kJetloadSync + 2);
    push_address(&bytes, start);
    push_address(&bytes, start + static_cast<uint32_t>(size));
    return bytes;
}
