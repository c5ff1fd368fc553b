/*
 * Builds TAP pulse bytes in the ROM loader's encoding. Each byte becomes a marker, eight bit pairs
 * and a parity pair, and a block adds a sync countdown and an XOR check. A program is a header
 * block and a data block, each behind a pilot of short pulses and normally written twice.
 * make_tape joins programs with silence and sets the TAP header's size once all are written.
 */
#include "rom_encoder.h"

#include <algorithm>
#include <cstring>

#include "tap_file.h"

namespace {

// A one is a medium then a short pulse, and a zero a short then a medium, so every bit takes two
// pulses.
void append_bit(std::vector<uint8_t>* out, bool bit) {
    out->push_back(bit ? kMediumPulse : kShortPulse);
    out->push_back(bit ? kShortPulse : kMediumPulse);
}

}  // namespace

std::vector<uint8_t> header_block(const TapeProgram& program) {
    std::vector<uint8_t> block(kHeaderBlockSize, kTapeNamePad);
    // The end address is one past the last byte: $0801 with 100 body bytes gives $0865, stored low
    // byte first in bytes 3 and 4.
    const uint32_t end = program.load_address + static_cast<uint32_t>(program.body.size());
    // Only a load address of exactly $0801 marks the program as BASIC; every other address marks
    // machine code.
    block[0] = program.load_address == kBasicStart ? kBasicProgramType : kMachineProgramType;
    block[1] = static_cast<uint8_t>(program.load_address);
    block[2] = static_cast<uint8_t>(program.load_address >> 8);
    block[3] = static_cast<uint8_t>(end);
    block[4] = static_cast<uint8_t>(end >> 8);
    // The block was filled with kTapeNamePad first, so every byte after the name stays padding.
    memcpy(block.data() + 5, program.name, kTapeNameLength);
    return block;
}

void append_encoded_byte(std::vector<uint8_t>* out, uint8_t value) {
    out->push_back(kLongPulse);
    out->push_back(kMediumPulse);
    // Parity starts true, so the bit written makes the total count of ones odd: $03 writes 1 and
    // $01 writes 0.
    bool parity = true;
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = ((value >> bit) & 1) != 0;
        parity ^= set;
        append_bit(out, set);
    }
    append_bit(out, parity);
}

void append_block(std::vector<uint8_t>* out, uint8_t sync_start, const uint8_t* data,
                  size_t size, size_t countdown) {
    // The countdown's first kSyncLength - countdown values are skipped. With countdown 5 and
    // sync_start $89, i runs from 4 to 8 and writes $85 down to $81.
    for (size_t i = kSyncLength - countdown; i < kSyncLength; ++i) {
        append_encoded_byte(out, static_cast<uint8_t>(sync_start - i));
    }
    uint8_t check = 0;
    for (size_t i = 0; i < size; ++i) {
        append_encoded_byte(out, data[i]);
        check ^= data[i];
    }
    // The check byte covers the data only, not the countdown. A long pulse and then a short pulse
    // close the block.
    append_encoded_byte(out, check);
    out->push_back(kLongPulse);
    out->push_back(kShortPulse);
}

void append_pulses(std::vector<uint8_t>* out, uint8_t pulse, size_t count) {
    out->insert(out->end(), count, pulse);
}

void append_long_count(std::vector<uint8_t>* out, uint32_t cycles) {
    out->push_back(0);
    out->push_back(static_cast<uint8_t>(cycles));
    out->push_back(static_cast<uint8_t>(cycles >> 8));
    out->push_back(static_cast<uint8_t>(cycles >> 16));
}

void append_rom_program(std::vector<uint8_t>* out, const TapeProgram& program, const RomLayout& layout) {
    const std::vector<uint8_t> header = header_block(program);
    append_pulses(out, kShortPulse, kHeaderPilotPulses);
    append_block(out, kFirstSyncStart, header.data(), header.size(), layout.countdown);
    append_pulses(out, kShortPulse, kRepeatGapPulses);
    append_block(out, kRepeatSyncStart, header.data(), header.size(), layout.countdown);
    append_pulses(out, kShortPulse, kTrailerPulses);
    // A pause of zero writes nothing at all rather than a long count of 0.
    if (layout.pause_cycles != 0) append_long_count(out, layout.pause_cycles);

    const uint8_t* body = program.body.data();
    // layout.data_bytes may cut the data block short, but the header still announces the whole
    // body's end address.
    const size_t size = std::min(program.body.size(), layout.data_bytes);
    append_pulses(out, kShortPulse, kDataPilotPulses);
    append_block(out, kFirstSyncStart, body, size, layout.countdown);
    if (layout.data_repeat) {
        append_pulses(out, kShortPulse, kRepeatGapPulses);
        append_block(out, kRepeatSyncStart, body, size, layout.countdown);
    }
    append_pulses(out, kShortPulse, kTrailerPulses);
}

MadeTape make_tape(const std::vector<TapeProgram>& programs) {
    MadeTape tape;
    std::vector<uint8_t>* out = &tape.bytes;
    // The header is written twice: with size 0 to start the file, then after the programs with the
    // byte count past the header.
    write_tap_header(out, 1, 0);
    for (size_t i = 0; i < programs.size(); ++i) {
        // Silence goes only between programs, never before the first or after the last.
        if (i > 0) append_long_count(out, kSilenceCycles);
        // The recorded offset is where the header pilot starts, after any silence before it.
        tape.pilot_offsets.push_back(out->size());
        append_rom_program(out, programs[i]);
    }
    write_tap_header(out, 1, static_cast<uint32_t>(out->size() - kTapHeaderBytes));
    return tape;
}

// On too-long text or a character that ascii_to_petscii rejects, this returns false, and the name
// may already be partly overwritten.
bool set_program_name(TapeProgram* program, const char* text) {
    const size_t length = strlen(text);
    if (length > kTapeNameLength) return false;
    memset(program->name, kTapeNamePad, kTapeNameLength);
    for (size_t i = 0; i < length; ++i) {
        if (!ascii_to_petscii(text[i], &program->name[i])) return false;
    }
    return true;
}
