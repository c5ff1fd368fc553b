/*
 * Builds tapes in the C64 ROM's encoding. header_block and data_file_blocks lay out the block
 * bytes, and append_block frames them with a countdown and an XOR check. append_encoded_byte and
 * append_bit turn each byte into pulse values at a given RomPulseWidths. append_rom_program and
 * append_rom_data_file add pilots, repeats and gaps in the ROM's order. make_tape strings programs
 * together for one machine, halves them for version 2 and prepends the TAP header. In the
 * version-1 pulse data these writers build, a 0 byte starts a four-byte long count.
 */
#include "writers/rom/rom_encoder.h"

#include <algorithm>
#include <cstring>

#include "writers/rom/c16_rom_encoder.h"
#include "container/tap_file.h"

namespace {

void append_bit(std::vector<uint8_t>* out, bool bit, const RomPulseWidths& widths) {
    // A 0 is short then medium, and a 1 is medium then short.
    out->push_back(bit ? widths.medium_pulse : widths.short_pulse);
    out->push_back(bit ? widths.short_pulse : widths.medium_pulse);
}

}  // namespace

std::vector<uint8_t> header_block(const TapeProgram& program, uint16_t basic_start) {
    std::vector<uint8_t> block(kHeaderBlockSize, kTapeNamePad);
    // The end is one past the last byte, summed in 32 bits and stored as its low 16 bits: load
    // $0801 with 100 bytes gives $0865.
    const uint32_t end = program.load_address + static_cast<uint32_t>(program.body.size());
    block[0] = program.load_address == basic_start ? kBasicProgramType : kMachineProgramType;
    block[1] = static_cast<uint8_t>(program.load_address);
    block[2] = static_cast<uint8_t>(program.load_address >> 8);
    block[3] = static_cast<uint8_t>(end);
    block[4] = static_cast<uint8_t>(end >> 8);
    // The name fills the bytes from 5 on, and the rest keeps the blank padding the vector was made
    // with.
    memcpy(block.data() + 5, program.name, kTapeNameLength);
    return block;
}

void append_encoded_byte(std::vector<uint8_t>* out, uint8_t value, const RomPulseWidths& widths) {
    out->push_back(widths.long_pulse);
    out->push_back(widths.medium_pulse);
    // Odd parity: the bit starts true and flips per set bit, so $00 gets a 1 and $01 a 0.
    bool parity = true;
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = ((value >> bit) & 1) != 0;
        parity ^= set;
        append_bit(out, set, widths);
    }
    append_bit(out, parity, widths);
}

void append_block(std::vector<uint8_t>* out, uint8_t sync_start, const uint8_t* data,
                  size_t size, const RomPulseWidths& widths, size_t countdown) {
    // Only the last `countdown` values of the full countdown are written, so a short countdown
    // still ends on the same byte, sync_start - (kSyncLength - 1), as a full one.
    for (size_t i = kSyncLength - countdown; i < kSyncLength; ++i) {
        append_encoded_byte(out, static_cast<uint8_t>(sync_start - i), widths);
    }
    uint8_t check = 0;
    for (size_t i = 0; i < size; ++i) {
        append_encoded_byte(out, data[i], widths);
        check ^= data[i];
    }
    append_encoded_byte(out, check, widths);
    out->push_back(widths.long_pulse);
    out->push_back(widths.short_pulse);
}

void append_pulses(std::vector<uint8_t>* out, uint8_t pulse, size_t count) {
    out->insert(out->end(), count, pulse);
}

void append_long_count(std::vector<uint8_t>* out, uint32_t cycles) {
    // The 0 byte flags a long count, and the next three bytes hold the cycles least significant
    // first. 500000 ($07A120) becomes 00 20 A1 07, and any bits above 24 are dropped.
    out->push_back(0);
    out->push_back(static_cast<uint8_t>(cycles));
    out->push_back(static_cast<uint8_t>(cycles >> 8));
    out->push_back(static_cast<uint8_t>(cycles >> 16));
}

void append_rom_program(std::vector<uint8_t>* out, const TapeProgram& program, const RomLayout& layout) {
    const RomPulseWidths& widths = *layout.widths;
    const uint8_t s = widths.short_pulse;
    const std::vector<uint8_t> header = header_block(program, layout.basic_start);
    append_pulses(out, s, kHeaderPilotPulses);
    append_block(out, kFirstSyncStart, header.data(), header.size(), widths, layout.countdown);
    append_pulses(out, s, kRepeatGapPulses);
    append_block(out, kRepeatSyncStart, header.data(), header.size(), widths, layout.countdown);
    append_pulses(out, s, kTrailerPulses);
    if (layout.pause_cycles != 0) append_long_count(out, layout.pause_cycles);

    const uint8_t* body = program.body.data();
    // data_bytes caps only what the data block carries; the header still announces the whole
    // body's end. The all-ones default keeps the whole body.
    const size_t size = std::min(program.body.size(), layout.data_bytes);
    append_pulses(out, s, kDataPilotPulses);
    append_block(out, kFirstSyncStart, body, size, widths, layout.countdown);
    if (layout.data_repeat) {
        append_pulses(out, s, kRepeatGapPulses);
        append_block(out, kRepeatSyncStart, body, size, widths, layout.countdown);
    }
    append_pulses(out, s, kTrailerPulses);
}

namespace {

// One block in the header's format, twice, after a pilot.
void append_header_format_block(std::vector<uint8_t>* out, const std::vector<uint8_t>& block, size_t pilot) {
    // Uses append_block's defaults: the C64's widths and a full countdown.
    append_pulses(out, kShortPulse, pilot);
    append_block(out, kFirstSyncStart, block.data(), block.size());
    append_pulses(out, kShortPulse, kRepeatGapPulses);
    append_block(out, kRepeatSyncStart, block.data(), block.size());
    append_pulses(out, kShortPulse, kTrailerPulses);
}

}  // namespace

DataFileBlocks data_file_blocks(const TapeProgram& file, uint16_t buffer_start, bool end_of_tape) {
    DataFileBlocks blocks;
    TapeProgram buffer = file;
    buffer.load_address = buffer_start;
    // A dummy body of header size makes header_block give the buffer's range, ending at
    // buffer_start + kHeaderBlockSize. The type it picks is then overwritten.
    buffer.body.assign(kHeaderBlockSize, 0);
    blocks.header = header_block(buffer);
    blocks.header[0] = kSequentialFileType;
    std::vector<uint8_t> bytes = file.body;
    bytes.push_back(0);  // the end mark the ROM writes when the file is closed
    // An empty body still makes one record, holding just the end mark. A body one byte short of
    // kRecordDataBytes fills one record exactly, and one byte more needs two. The last record
    // keeps blank padding after its bytes.
    for (size_t at = 0; at < bytes.size(); at += kRecordDataBytes) {
        std::vector<uint8_t> record(kHeaderBlockSize, kTapeNamePad);
        record[0] = kSequentialRecordType;
        const size_t size = std::min(kRecordDataBytes, bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), size, record.begin() + 1);
        blocks.records.push_back(std::move(record));
    }
    if (end_of_tape) {
        blocks.end_of_tape.assign(kHeaderBlockSize, kTapeNamePad);
        blocks.end_of_tape[0] = kEndOfTapeType;
    }
    return blocks;
}

void append_rom_data_file(std::vector<uint8_t>* out, const TapeProgram& file, bool end_of_tape) {
    constexpr uint16_t kBufferStart = 0x033C;
    const DataFileBlocks blocks = data_file_blocks(file, kBufferStart, end_of_tape);
    append_header_format_block(out, blocks.header, kHeaderPilotPulses);
    for (const std::vector<uint8_t>& record : blocks.records) {
        // Records take the data pilot after a pause, while the header and the end-of-tape block
        // take the header pilot.
        append_long_count(out, kRecordGapCycles);
        append_header_format_block(out, record, kDataPilotPulses);
    }
    if (!blocks.end_of_tape.empty()) {
        append_long_count(out, kRecordGapCycles);
        append_header_format_block(out, blocks.end_of_tape, kHeaderPilotPulses);
    }
}

void append_rom_program(std::vector<uint8_t>* out, const TapeProgram& program, const RomPulseWidths& widths,
                        uint16_t basic_start) {
    RomLayout layout;
    layout.widths = &widths;
    layout.basic_start = basic_start;
    append_rom_program(out, program, layout);
}

std::vector<uint8_t> half_waves(const uint8_t* pulses, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(2 * size);
    for (size_t i = 0; i < size;) {
        // A 0 followed by three bytes is a long count. It splits into two long counts whose halves
        // round up, then down: 500001 cycles become 250001 and 250000.
        if (pulses[i] == 0 && size - i >= 4) {
            const uint32_t cycles = static_cast<uint32_t>(pulses[i + 1]) | static_cast<uint32_t>(pulses[i + 2]) << 8 |
                                    static_cast<uint32_t>(pulses[i + 3]) << 16;
            append_long_count(&out, cycles - cycles / 2);
            append_long_count(&out, cycles / 2);
            i += 4;
            continue;
        }
        const uint8_t value = pulses[i++];
        if (value == 1) {  // no half of one unit fits a byte: two counts of 4 cycles
            append_long_count(&out, 4);
            append_long_count(&out, 4);
            continue;
        }
        // Other values split the same way: $35 (53) becomes 27 and 26. Each value grows to two
        // bytes and each long count to eight.
        out.push_back(static_cast<uint8_t>(value - value / 2));
        out.push_back(static_cast<uint8_t>(value / 2));
    }
    return out;
}

MadeTape make_tape(const std::vector<TapeProgram>& programs, const MadeTapeSettings& settings) {
    MadeTape tape;
    std::vector<uint8_t> pulses;
    std::vector<size_t> starts;
    // Two seconds of the machine's clock, written as a long count before every program but the
    // first.
    const uint32_t silence = 2 * machine_clock(settings.machine, settings.video);
    for (size_t i = 0; i < programs.size(); ++i) {
        if (i > 0) append_long_count(&pulses, silence);
        // Starts are offsets into the version-1 pulses, taken before any halving.
        starts.push_back(pulses.size());
        switch (settings.machine) {
            case Machine::kVic20: append_rom_program(&pulses, programs[i], kVic20RomWidths, kVic20BasicStart); break;
            case Machine::kC16: append_c16_program(&pulses, programs[i]); break;
            default: append_rom_program(&pulses, programs[i]); break;
        }
    }
    const bool halves = settings.version == 2;
    if (halves) pulses = half_waves(pulses.data(), pulses.size());
    const bool c16 = settings.machine == Machine::kC16;
    write_tap_header(&tape.bytes, settings.version, static_cast<uint32_t>(pulses.size()),
                     static_cast<uint8_t>(settings.machine), settings.video == Video::kNtsc ? 1 : 0, c16);
    tape.bytes.insert(tape.bytes.end(), pulses.begin(), pulses.end());
    // Among version 2's half-waves every byte before a start became two
    // (the encoders write no one-unit pulse), a long count two of four bytes.
    for (size_t start : starts) tape.pilot_offsets.push_back(kTapHeaderBytes + (halves ? 2 * start : start));
    return tape;
}

bool set_program_name(TapeProgram* program, const char* text) {
    const size_t length = strlen(text);
    if (length > kTapeNameLength) return false;
    // The length is checked before the name is touched. After that the name is blanked first, so a
    // character with no PETSCII mapping returns false with the earlier characters already written.
    memset(program->name, kTapeNamePad, kTapeNameLength);
    for (size_t i = 0; i < length; ++i) {
        if (!ascii_to_petscii(text[i], &program->name[i])) return false;
    }
    return true;
}
