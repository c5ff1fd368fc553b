/*
 * Encodes programs and data files the way the C16/Plus4 ROM saves them, as whole-wave values
 * appended to a caller's vector. append_c16_byte builds each byte from two-wave bits.
 * append_c16_copy frames a block with a countdown, an XOR check and a trailer. The program and
 * data-file writers lay each block down twice with leaders, and put a silence before every block
 * after the first. Block contents come from rom_encoder's header_block and data_file_blocks.
 */
#include "writers/rom/c16_rom_encoder.h"

#include <algorithm>

namespace {

void append_c16_bit(std::vector<uint8_t>* out, bool bit) {
    // A 0 is a short wave then a long one and a 1 the reverse, so every bit spans the same total
    // time.
    out->push_back(bit ? kC16LongWave : kC16ShortWave);
    out->push_back(bit ? kC16ShortWave : kC16LongWave);
}

}  // namespace

void append_c16_byte(std::vector<uint8_t>* out, uint8_t value) {
    out->push_back(kC16WordWave);
    out->push_back(kC16LongWave);
    // Parity starts true and flips once per set bit, so the ones in the data and parity bit
    // together always make an odd count: $03 gets a parity bit of 1.
    bool parity = true;
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = ((value >> bit) & 1) != 0;
        parity ^= set;
        append_c16_bit(out, set);
    }
    append_c16_bit(out, parity);
}

void append_c16_copy(std::vector<uint8_t>* out, uint8_t countdown_start, const uint8_t* bytes, size_t size) {
    // The countdown falls by one per byte from countdown_start, wrapping as uint8_t.
    for (size_t i = 0; i < kSyncLength; ++i) append_c16_byte(out, static_cast<uint8_t>(countdown_start - i));
    uint8_t check = 0;
    for (size_t i = 0; i < size; ++i) {
        append_c16_byte(out, bytes[i]);
        check ^= bytes[i];
    }
    append_c16_byte(out, check);
    out->push_back(kC16LongWave);
    append_pulses(out, kC16ShortWave, kC16TrailerWaves);
}

void append_c16_program(std::vector<uint8_t>* out, const TapeProgram& program, const C16Layout& layout) {
    // The same 192 bytes as the C64's header: type, addresses, name, blanks.
    const std::vector<uint8_t> header = header_block(program, kC16BasicStart);
    const std::vector<uint8_t>& body = program.body;
    // The pointer comparison tells the body's pass from the header's, so only the data gets the
    // silence before its leader.
    for (const std::vector<uint8_t>* block : {&header, &body}) {
        if (block == &body) append_long_count(out, kC16HeaderGapCycles);
        append_pulses(out, kC16ShortWave, kC16LeaderWaves);
        append_c16_copy(out, kFirstSyncStart, block->data(), block->size());
        if (layout.join_wave != 0) out->push_back(layout.join_wave);
        append_pulses(out, kC16ShortWave, kC16RepeatLeaderWaves);
        append_c16_copy(out, kRepeatSyncStart, block->data(), block->size());
    }
}

namespace {

void append_c16_header_format_block(std::vector<uint8_t>* out, const std::vector<uint8_t>& block) {
    append_pulses(out, kC16ShortWave, kC16LeaderWaves);
    append_c16_copy(out, kFirstSyncStart, block.data(), block.size());
    append_pulses(out, kC16ShortWave, kC16RepeatLeaderWaves);
    append_c16_copy(out, kRepeatSyncStart, block.data(), block.size());
}

}  // namespace

void append_c16_data_file(std::vector<uint8_t>* out, const TapeProgram& file, bool end_of_tape) {
    constexpr uint16_t kBufferStart = 0x0333;
    // The header's addresses are the cassette buffer at $0333, not the file's own load address.
    const DataFileBlocks blocks = data_file_blocks(file, kBufferStart, end_of_tape);
    append_c16_header_format_block(out, blocks.header);
    for (const std::vector<uint8_t>& record : blocks.records) {
        // Unlike the C64 writer, the C16 writer gives every record the same full leader as the
        // header.
        append_long_count(out, kC16HeaderGapCycles);
        append_c16_header_format_block(out, record);
    }
    if (!blocks.end_of_tape.empty()) {
        append_long_count(out, kC16HeaderGapCycles);
        append_c16_header_format_block(out, blocks.end_of_tape);
    }
}
