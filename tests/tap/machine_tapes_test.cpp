// Tapes of the other Commodore machines, as our encoders write them: each
// machine's ROM loader read by name, every time at that machine's clock,
// version 2's half-waves read like version 1's whole pulses, and the
// machine told by the pulses where the header's platform byte is wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "writers/rom/c16_rom_encoder.h"
#include "model/crc32.h"
#include "decoding/detector.h"
#include "writers/rom/rom_encoder.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "model/tape_machine.h"

namespace {

constexpr size_t kBodySize = 100;

// One program of kBodySize bytes. The expected seconds come from the
// encodings, not from the code under test: for the C64 and the VIC-20
// (widths S, M, L) a byte is L + M + 9 (S + M) units, a copy of n bytes
// (10 + n) bytes and L + S, the program $6A00 S, header, $4F S, header
// repeat, $4E S, $1A00 S, data, $4F S, data repeat, $4E S: 18,981,568
// cycles at $30/$42/$56, 17,227,696 at $2B/$3F/$53. For the C16 (S $35,
// long $6A, word $D4) a byte is word + long + 9 (S + long), a copy (10 + n)
// bytes, one long and 194 S, each block 16382 S, copy, 240 S, repeat, with
// 500,000 cycles of silence between header and data: 23,658,880 cycles.
// Version 2 splits every value into halves that add up to it: the same time.
struct MachineCase {
    Machine machine;
    Video video;
    uint8_t version;
    uint32_t clock_hz;
    double seconds;
    const char* format;
};

const MachineCase kCases[] = {
    {Machine::kC64, Video::kPal, 1, 985248, 19.27, "ROM loader"},
    {Machine::kC64, Video::kPal, 2, 985248, 19.27, "ROM loader"},
    {Machine::kC64, Video::kNtsc, 1, 1022727, 18.56, "ROM loader"},
    {Machine::kC64, Video::kNtsc, 2, 1022727, 18.56, "ROM loader"},
    {Machine::kVic20, Video::kPal, 1, 1108405, 15.54, "VIC-20 ROM loader"},
    {Machine::kVic20, Video::kPal, 2, 1108405, 15.54, "VIC-20 ROM loader"},
    {Machine::kVic20, Video::kNtsc, 1, 1022727, 16.84, "VIC-20 ROM loader"},
    {Machine::kVic20, Video::kNtsc, 2, 1022727, 16.84, "VIC-20 ROM loader"},
    {Machine::kC16, Video::kPal, 1, 886724, 26.68, "C16 ROM loader"},
    {Machine::kC16, Video::kPal, 2, 886724, 26.68, "C16 ROM loader"},
    {Machine::kC16, Video::kNtsc, 1, 894886, 26.44, "C16 ROM loader"},
    {Machine::kC16, Video::kNtsc, 2, 894886, 26.44, "C16 ROM loader"},
};

std::string label(const MachineCase& c) {
    return std::string(machine_name(c.machine)) + " " + video_label(c.video) + " v" + std::to_string(c.version);
}

uint16_t basic_start(Machine machine) {
    return machine == Machine::kC64 ? kBasicStart : machine == Machine::kVic20 ? kVic20BasicStart : kC16BasicStart;
}

TEST(MachineTapes, EachMachinesRomFilesAtItsClock) {
    for (const MachineCase& c : kCases) {
        const TapeProgram program = test_program("HELLO", basic_start(c.machine), kBodySize, 7);
        const MadeTape made = make_tape({program}, {c.machine, c.video, c.version});
        const TapeCatalog catalog = catalog_tape_bytes(made.bytes.data(), made.bytes.size());
        SCOPED_TRACE(label(c));
        EXPECT_EQ(catalog.machine.machine, c.machine);
        EXPECT_EQ(catalog.machine.clock_hz, c.clock_hz);
        EXPECT_TRUE(catalog.machine.note.empty()) << catalog.machine.note;
        EXPECT_TRUE(catalog.header_problems.empty());
        EXPECT_DOUBLE_EQ(tape_seconds(catalog.total_cycles, catalog.machine.clock_hz), c.seconds);
        ASSERT_EQ(catalog.entries.size(), 1u);
        const CatalogEntry& file = catalog.entries[0];
        EXPECT_STREQ(loader_family_name(file.family), c.format);
        EXPECT_EQ(file.name, "HELLO");
        EXPECT_EQ(file.pilot_offset, made.pilot_offsets[0]);
        EXPECT_EQ(file.start_address, program.load_address);
        EXPECT_EQ(file.end_address, program.load_address + kBodySize);
        EXPECT_EQ(file.type, kBasicProgramType);
        EXPECT_EQ(file.check, CheckState::kFits);
        // Header, its repeat, data, its repeat; the data's payload whole.
        ASSERT_EQ(file.blocks.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const TapeBlock& block = file.blocks[i];
            EXPECT_EQ(block.kind, i < 2 ? BlockKind::kHeader : BlockKind::kData) << i;
            EXPECT_EQ(block.repeat, i % 2 == 1) << i;
            EXPECT_EQ(block.check, CheckState::kFits) << i;
            EXPECT_LE(block.end_offset, made.bytes.size());
            if (i > 0) {
                EXPECT_GE(block.offset, file.blocks[i - 1].end_offset) << i;
            }
        }
        EXPECT_EQ(file.blocks[2].size, kBodySize);
        EXPECT_EQ(file.blocks[2].start_address, program.load_address);
        EXPECT_EQ(file.blocks[2].crc32, crc32_update(0, program.body.data(), kBodySize));
        EXPECT_EQ(file.blocks[3].crc32, file.blocks[2].crc32);
        // The file ends with its last block, within the tape.
        EXPECT_GT(file.end_cycles, file.start_cycles);
        EXPECT_LE(file.end_cycles, catalog.total_cycles);
    }
}

// Several files on one C16 tape, version 2, a machine-code one among them:
// each begins where its header's leader does, silence between them.
TEST(MachineTapes, C16VersionTwoListsEveryFile) {
    const std::vector<TapeProgram> programs = {test_program("FIRST", kC16BasicStart, 300, 1),
                                               test_program("SECOND", 0x3000, 40, 2),
                                               test_program("THIRD", kC16BasicStart, 1000, 3)};
    const MadeTape made = make_tape(programs, {Machine::kC16, Video::kPal, 2});
    const TapHeaderFields header = read_tap_header(made.bytes);
    EXPECT_TRUE(header.c16_signature);
    EXPECT_EQ(header.version, 2);
    const TapeCatalog catalog = catalog_tape_bytes(made.bytes.data(), made.bytes.size());
    ASSERT_EQ(catalog.entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const CatalogEntry& file = catalog.entries[i];
        EXPECT_EQ(file.pilot_offset, made.pilot_offsets[i]) << i;
        EXPECT_EQ(file.family, LoaderFamily::kC16RomLoader) << i;
        EXPECT_EQ(file.check, CheckState::kFits) << i;
        EXPECT_EQ(file.end_address - file.start_address, programs[i].body.size()) << i;
        EXPECT_EQ(file.type, i == 1 ? kMachineProgramType : kBasicProgramType) << i;
    }
    EXPECT_EQ(catalog.entries[0].name, "FIRST");
    EXPECT_EQ(catalog.entries[1].name, "SECOND");
    EXPECT_EQ(catalog.entries[2].name, "THIRD");
    EXPECT_TRUE(catalog.problems.empty());
}

// Once a C16 file's data and its repeat are read, the next block is
// another file's: a header that happens to be the data's size, or a block
// saved without a header, is not taken for more of its data.
TEST(MachineTapes, C16FileEndsWithItsDataRepeat) {
    const TapeProgram first = test_program("FIRST", 0x3000, kHeaderBlockSize, 1);
    const TapeProgram second = test_program("SECOND", 0x4000, 80, 2);
    const std::vector<uint8_t> headerless = test_program("", 0, 50, 3).body;
    const struct {
        const char* label;
        bool second_headerless;
        std::vector<std::string> names;  // of the files listed
    } cases[] = {
        {"a named file after one of a header's size", false, {"FIRST", "SECOND"}},
        {"a block without a header after a file", true, {"FIRST"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> tape;
        write_tap_header(&tape, 1, 0, 2, 0, true);
        append_c16_program(&tape, first);
        append_long_count(&tape, kSilenceCycles);
        if (c.second_headerless) {
            append_pulses(&tape, kC16ShortWave, kC16LeaderWaves);
            append_c16_copy(&tape, kFirstSyncStart, headerless.data(), headerless.size());
            append_pulses(&tape, kC16ShortWave, kC16RepeatLeaderWaves);
            append_c16_copy(&tape, kRepeatSyncStart, headerless.data(), headerless.size());
        } else {
            append_c16_program(&tape, second);
        }
        write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes), 2, 0, true);
        const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
        std::vector<std::string> names;
        for (const CatalogEntry& entry : catalog.entries) names.push_back(entry.name);
        EXPECT_EQ(names, c.names);
        ASSERT_FALSE(catalog.entries.empty());
        const CatalogEntry& file = catalog.entries[0];
        EXPECT_EQ(file.family, LoaderFamily::kC16RomLoader);
        EXPECT_EQ(file.blocks.size(), 4u);
        EXPECT_EQ(file.end_address - file.start_address, kHeaderBlockSize);
        EXPECT_EQ(file.check, CheckState::kFits);
    }
}

// C16 tapes as published: the TAP header says C64, and where a first
// copy's trailer meets the repeat's leader one odd wave of about twice the
// short width breaks the run of short waves. The repeat's leader after it
// is measured afresh: header, its repeat, data and its repeat stay one
// file, in whole waves and in half-waves alike.
TEST(MachineTapes, C16ProgramIsOneFileWhateverLiesBetweenItsCopies) {
    const TapeProgram program = test_program("ROMEO", kC16BasicStart, 700, 8);
    for (const uint8_t version : {uint8_t{1}, uint8_t{2}}) {
        for (const uint8_t join_wave : {uint8_t{0}, uint8_t{0x66}}) {
            SCOPED_TRACE("version " + std::to_string(version) + ", join wave " + std::to_string(join_wave));
            std::vector<uint8_t> pulses;
            append_c16_program(&pulses, program, {.join_wave = join_wave});
            if (version == 2) pulses = half_waves(pulses.data(), pulses.size());
            std::vector<uint8_t> tape;
            write_tap_header(&tape, version, static_cast<uint32_t>(pulses.size()));
            tape.insert(tape.end(), pulses.begin(), pulses.end());
            const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
            EXPECT_EQ(catalog.machine.machine, Machine::kC16);
            ASSERT_EQ(catalog.entries.size(), 1u);
            const CatalogEntry& file = catalog.entries[0];
            EXPECT_EQ(file.name, "ROMEO");
            EXPECT_EQ(file.check, CheckState::kFits);
            ASSERT_EQ(file.blocks.size(), 4u);
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(file.blocks[i].kind, i < 2 ? BlockKind::kHeader : BlockKind::kData) << i;
                EXPECT_EQ(file.blocks[i].repeat, i % 2 == 1) << i;
                EXPECT_EQ(file.blocks[i].check, CheckState::kFits) << i;
            }
            EXPECT_EQ(file.blocks[3].crc32, crc32_update(0, program.body.data(), program.body.size()));
        }
    }
}

// Real tapes carry platform 0, video 0 whatever saved them: the pulses
// decide, and a note says so. The video byte is kept, the ROMs counting
// cycles alike on PAL and NTSC machines.
TEST(MachineTapes, PulsesOverruleAWrongPlatformByte) {
    const struct {
        Machine written;   // the encoder's machine
        uint8_t platform;  // the header byte put over it
        uint8_t video;
        Machine read;
        uint32_t clock_hz;
        LoaderFamily family;
    } cases[] = {
        {Machine::kVic20, 0, 0, Machine::kVic20, 1108405, LoaderFamily::kVic20RomLoader},
        {Machine::kVic20, 0, 1, Machine::kVic20, 1022727, LoaderFamily::kVic20RomLoader},
        {Machine::kC16, 0, 0, Machine::kC16, 886724, LoaderFamily::kC16RomLoader},
        {Machine::kC64, 1, 0, Machine::kC64, 985248, LoaderFamily::kRomLoader},
        {Machine::kC64, 2, 1, Machine::kC64, 1022727, LoaderFamily::kRomLoader},
    };
    for (const auto& c : cases) {
        const TapeProgram program = test_program("PROG", basic_start(c.written), 50, 4);
        MadeTape made = make_tape({program}, {c.written, Video::kPal, 1});
        made.bytes[13] = c.platform;
        made.bytes[14] = c.video;
        const TapeCatalog catalog = catalog_tape_bytes(made.bytes.data(), made.bytes.size());
        SCOPED_TRACE(std::string(machine_name(c.written)) + " under platform byte " + std::to_string(c.platform));
        EXPECT_EQ(catalog.machine.machine, c.read);
        EXPECT_EQ(catalog.machine.clock_hz, c.clock_hz);
        EXPECT_NE(catalog.machine.note.find(std::string("read as a ") + machine_name(c.read)), std::string::npos)
            << catalog.machine.note;
        ASSERT_EQ(catalog.entries.size(), 1u);
        EXPECT_EQ(catalog.entries[0].family, c.family);
        EXPECT_EQ(catalog.entries[0].name, "PROG");
    }
}

// A VIC-20 machine-code program gives no BASIC start: the pilot's width
// alone tells it; a C64 machine-code program at $1001 stays a C64's.
TEST(MachineTapes, PilotWidthTellsWhereNoBasicStartDoes) {
    for (const Machine machine : {Machine::kVic20, Machine::kC64}) {
        MadeTape made = make_tape({test_program("CODE", 0x1001 + 0x100, 50, 5)}, {machine, Video::kPal, 1});
        made.bytes[13] = 0;
        const TapeCatalog catalog = catalog_tape_bytes(made.bytes.data(), made.bytes.size());
        EXPECT_EQ(catalog.machine.machine, machine) << machine_name(machine);
        EXPECT_EQ(catalog.machine.note.empty(), machine == Machine::kC64) << catalog.machine.note;
    }
}

// Pilots too short to tell a width by (a real tape's blocks saved with
// short leaders), a machine-code program: nothing tells the machine, and
// the header's stands.
TEST(MachineTapes, ShortPilotsLeaveTheHeadersMachine) {
    constexpr size_t kShortPilot = 200;
    const TapeProgram program = test_program("SHORT", 0xC000, 60, 6);
    const std::vector<uint8_t> header = header_block(program);
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    for (const std::vector<uint8_t>* block : {&header, &program.body}) {
        append_pulses(&tape, kShortPulse, kShortPilot);
        append_block(&tape, kFirstSyncStart, block->data(), block->size());
        append_pulses(&tape, kShortPulse, kRepeatGapPulses);
        append_block(&tape, kRepeatSyncStart, block->data(), block->size());
        append_pulses(&tape, kShortPulse, kTrailerPulses);
    }
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
    ASSERT_EQ(catalog.entries.size(), 1u);
    EXPECT_EQ(catalog.entries[0].name, "SHORT");
    EXPECT_EQ(catalog.entries[0].check, CheckState::kFits);
    EXPECT_EQ(catalog.machine.machine, Machine::kC64);
    EXPECT_EQ(catalog.machine.clock_hz, 985248u);
    EXPECT_EQ(catalog.machine.note, "");
}

// Tape speed moves a machine's ROM pulses by several percent: the header's
// machine holds while the pilot lies in its band, and gives way only to a
// pilot outside it and inside another machine's band. Where the pilot fits
// both bands a BASIC start that only the other machine has decides. The
// note says why, and the measured widths go with the machine.
TEST(MachineTapes, HeadersMachineHoldsInsideItsBand) {
    const struct {
        uint8_t platform;  // header byte 13
        uint8_t short_pulse;
        uint16_t load_address;  // $0801 or $1001: BASIC, of that machine
        Machine read;
    } cases[] = {
        // A C64 header: its band is [44.5, 52).
        {0, 45, 0xC000, Machine::kC64},
        {0, 45, kBasicStart, Machine::kC64},
        {0, 45, kVic20BasicStart, Machine::kVic20},  // fits both: the BASIC start tells
        {0, 44, 0xC000, Machine::kVic20},
        {0, 51, 0xC000, Machine::kC64},
        {0, 53, 0xC000, Machine::kC64},  // no machine's band: the header's
        // A VIC-20 header: its band is [39.5, 47.5).
        {1, 47, 0xC000, Machine::kVic20},
        {1, 47, kBasicStart, Machine::kC64},  // fits both: the BASIC start tells
        {1, 48, 0xC000, Machine::kC64},
        {1, 40, 0xC000, Machine::kVic20},
        {1, 39, 0xC000, Machine::kVic20},
        // A C16 header over these pulses: whichever band holds them.
        {2, 43, 0xC000, Machine::kVic20},
        {2, 48, 0xC000, Machine::kC64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("platform " + std::to_string(c.platform) + ", short " + std::to_string(c.short_pulse) +
                     ", at $" + std::to_string(c.load_address));
        // The medium and long pulses as far above the short as the ROM
        // writes them.
        const RomPulseWidths widths = {c.short_pulse, static_cast<uint8_t>(c.short_pulse + 18),
                                       static_cast<uint8_t>(c.short_pulse + 38)};
        const TapeProgram program = test_program("EDGE", c.load_address, 60, 9);
        std::vector<uint8_t> tape;
        write_tap_header(&tape, 1, 0, c.platform);
        append_rom_program(&tape, program, widths, c.load_address);
        write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes), c.platform);
        const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
        EXPECT_EQ(catalog.machine.machine, c.read);
        EXPECT_EQ(catalog.machine.rom_short_centiunits, 100u * c.short_pulse);
        EXPECT_EQ(catalog.machine.rom_medium_centiunits, 100u * widths.medium_pulse);
        EXPECT_EQ(catalog.machine.rom_long_centiunits, 100u * widths.long_pulse);
        const bool header_holds = static_cast<uint8_t>(c.read) == c.platform;
        EXPECT_EQ(catalog.machine.note.empty(), header_holds) << catalog.machine.note;
        ASSERT_EQ(catalog.entries.size(), 1u);
        EXPECT_EQ(catalog.entries[0].name, "EDGE");
        EXPECT_EQ(catalog.entries[0].family,
                  c.read == Machine::kVic20 ? LoaderFamily::kVic20RomLoader : LoaderFamily::kRomLoader);
    }
}

TEST(MachineTapes, HeaderVideoBytesAndClocks) {
    const struct {
        uint8_t platform, video;
        Machine machine;
        Video read_video;
        uint32_t clock_hz;
        const char* note;  // a part of it, "" for none
    } cases[] = {
        {0, 0, Machine::kC64, Video::kPal, 985248, ""},
        {0, 1, Machine::kC64, Video::kNtsc, 1022727, ""},
        {0, 2, Machine::kC64, Video::kNtsc, 1022727, "old NTSC"},
        {0, 3, Machine::kC64, Video::kPal, 985248, "PAL-N"},
        {1, 0, Machine::kVic20, Video::kPal, 1108405, ""},
        {1, 1, Machine::kVic20, Video::kNtsc, 1022727, ""},
        {2, 0, Machine::kC16, Video::kPal, 886724, ""},
        {2, 1, Machine::kC16, Video::kNtsc, 894886, ""},
        {9, 0, Machine::kC64, Video::kPal, 985248, "platform byte 9"},
        {1, 7, Machine::kVic20, Video::kPal, 1108405, "video byte 7"},
    };
    for (const auto& c : cases) {
        const TapeMachine machine = machine_from_header(c.platform, c.video);
        SCOPED_TRACE(std::to_string(c.platform) + "/" + std::to_string(c.video));
        EXPECT_EQ(machine.machine, c.machine);
        EXPECT_EQ(machine.video, c.read_video);
        EXPECT_EQ(machine.clock_hz, c.clock_hz);
        if (c.note[0] == '\0') {
            EXPECT_TRUE(machine.note.empty()) << machine.note;
        } else {
            EXPECT_NE(machine.note.find(c.note), std::string::npos) << machine.note;
        }
    }
}

}  // namespace
