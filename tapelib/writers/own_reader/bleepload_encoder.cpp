/*
 * Writes Bleepload blocks as pulses of fixed BleeploadTiming lengths, eight per byte from bit 7,
 * with words low byte first. Every block opens with its pilot byte repeated, its complement, and
 * the byte again. Normal blocks then carry the next pilot, number, load address, data, dummy
 * bytes, an XOR check and the exec address. Special blocks put the chain end and exec before the
 * data. Triggers are four words followed by a run of 1 pulses.
 */
#include "writers/own_reader/bleepload_encoder.h"

#include "families/own_reader/bleepload.h"

namespace {

void append_word(std::vector<uint8_t>* out, uint16_t value) {
    append_bleepload_byte(out, static_cast<uint8_t>(value));
    append_bleepload_byte(out, static_cast<uint8_t>(value >> 8));
}

void append_pilot(std::vector<uint8_t>* out, uint8_t pb) {
    for (size_t i = 0; i < kBleeploadPilotBytes; ++i) append_bleepload_byte(out, pb);
    // Example: pilot $AA gives kBleeploadPilotBytes of $AA, then $55, then $AA.
    append_bleepload_byte(out, static_cast<uint8_t>(pb ^ 0xFF));
    append_bleepload_byte(out, pb);
}

uint8_t append_data(std::vector<uint8_t>* out, const std::vector<uint8_t>& data) {
    // The check is the XOR of the data alone, so empty data gives 0.
    uint8_t check = 0;
    for (uint8_t value : data) {
        append_bleepload_byte(out, value);
        check ^= value;
    }
    return check;
}

}  // namespace

void append_bleepload_byte(std::vector<uint8_t>* out, uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
        out->push_back(((value >> bit) & 1) != 0 ? BleeploadTiming::kOnePulse : BleeploadTiming::kZeroPulse);
    }
}

void append_bleepload_ones(std::vector<uint8_t>* out, size_t count) {
    out->insert(out->end(), count, BleeploadTiming::kOnePulse);
}

void append_bleepload_block(std::vector<uint8_t>* out, const BleeploadBlock& block) {
    append_pilot(out, block.pilot);
    append_bleepload_byte(out, block.next_pilot);
    append_bleepload_byte(out, block.number);
    append_word(out, block.load);
    const uint8_t check = append_data(out, block.data);
    // The count comes first, then the dummies $55, $56 and so on, wrapping past $FF; they are not
    // part of the check.
    append_bleepload_byte(out, block.dummies);
    for (uint8_t i = 0; i < block.dummies; ++i) append_bleepload_byte(out, static_cast<uint8_t>(0x55 + i));
    // `damage_check` flips bit 0 of the check.
    append_bleepload_byte(out, block.damage_check ? static_cast<uint8_t>(check ^ 0x01) : check);
    append_word(out, block.exec);
}

void append_bleepload_trigger(std::vector<uint8_t>* out, const uint16_t addresses[4], size_t trailer) {
    // `addresses` must hold four words.
    for (int i = 0; i < 4; ++i) append_word(out, addresses[i]);
    append_bleepload_ones(out, trailer);
}

void append_bleepload_special_block(std::vector<uint8_t>* out, const BleeploadSpecialBlock& block) {
    append_pilot(out, block.pilot);
    append_bleepload_byte(out, block.number);
    append_word(out, block.load);
    append_word(out, block.chain_end);
    append_word(out, block.exec);
    const uint8_t check = append_data(out, block.data);
    append_bleepload_byte(out, block.damage_check ? static_cast<uint8_t>(check ^ 0x01) : check);
}
