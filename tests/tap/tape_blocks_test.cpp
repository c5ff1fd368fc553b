// The catalog's two levels on tapes our encoders write: each file's blocks
// with their kinds, places, payload sizes and CRC-32s, and the rule that
// groups blocks into files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/crc32.h"
#include "decoding/two_width/rows.h"
#include "model/player_tally.h"
#include "writers/rom/rom_encoder.h"
#include "tap/family_test_support.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "writers/two_width/turbo_encoder.h"

namespace {

TapeCatalog catalog_of(const std::vector<uint8_t>& tape) { return catalog_tape_bytes(tape.data(), tape.size()); }

TEST(Crc32, IsZlibs) {
    const std::string text = "123456789";
    EXPECT_EQ(crc32_update(0, reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0xCBF43926u);
    Crc32Buffer buffer;
    for (int i = 0; i < 1500; ++i) buffer.add(static_cast<uint8_t>(i * 7));
    std::vector<uint8_t> same;
    for (int i = 0; i < 1500; ++i) same.push_back(static_cast<uint8_t>(i * 7));
    EXPECT_EQ(buffer.size(), 1500u);
    EXPECT_EQ(buffer.value(), crc_of(same));
}

// A ROM file is four blocks: header, its repeat, data, its repeat; the
// header's payload is its 192 bytes at $033C, the data's the program. A
// repeat ends after its trailer, and the data's pilot begins there.
TEST(TapeBlocks, RomFileIsHeaderDataAndTheirRepeats) {
    const TapeProgram program = test_program("BLOCKS", 0x0801, 300, 4);
    const MadeTape made = make_tape({program});
    const TapeCatalog catalog = catalog_of(made.bytes);
    ASSERT_EQ(catalog.entries.size(), 1u);
    const CatalogEntry& file = catalog.entries[0];
    ASSERT_EQ(file.blocks.size(), 4u);
    const std::vector<uint8_t> header = header_block(program);
    const size_t header_pulses = (kSyncLength + kHeaderBlockSize + 1) * 20 + 2;
    const size_t data_pulses = (kSyncLength + program.body.size() + 1) * 20 + 2;
    const size_t data_pilot = kTapHeaderBytes + kHeaderPilotPulses + 2 * header_pulses + kRepeatGapPulses + kTrailerPulses;
    const struct {
        BlockKind kind;
        bool repeat;
        size_t offset, data_offset, end_offset;
        uint16_t address;
        const std::vector<uint8_t>* payload;
    } expected[] = {
        {BlockKind::kHeader, false, kTapHeaderBytes, kTapHeaderBytes + kHeaderPilotPulses + kSyncLength * 20,
         kTapHeaderBytes + kHeaderPilotPulses + header_pulses, 0x033C, &header},
        {BlockKind::kHeader, true, kTapHeaderBytes + kHeaderPilotPulses + header_pulses,
         kTapHeaderBytes + kHeaderPilotPulses + header_pulses + kRepeatGapPulses + kSyncLength * 20,
         kTapHeaderBytes + kHeaderPilotPulses + 2 * header_pulses + kRepeatGapPulses + kTrailerPulses, 0x033C,
         &header},
        {BlockKind::kData, false, data_pilot, data_pilot + kDataPilotPulses + kSyncLength * 20,
         data_pilot + kDataPilotPulses + data_pulses, 0x0801, &program.body},
        {BlockKind::kData, true, data_pilot + kDataPilotPulses + data_pulses,
         data_pilot + kDataPilotPulses + data_pulses + kRepeatGapPulses + kSyncLength * 20,
         data_pilot + kDataPilotPulses + 2 * data_pulses + kRepeatGapPulses + kTrailerPulses, 0x0801,
         &program.body},
    };
    for (size_t i = 0; i < 4; ++i) {
        const TapeBlock& b = file.blocks[i];
        EXPECT_EQ(b.family, LoaderFamily::kRomLoader) << i;
        EXPECT_EQ(b.kind, expected[i].kind) << i;
        EXPECT_EQ(b.repeat, expected[i].repeat) << i;
        EXPECT_EQ(b.continues_load, i > 0) << i;
        EXPECT_EQ(b.offset, expected[i].offset) << i;
        EXPECT_EQ(b.data_offset, expected[i].data_offset) << i;
        EXPECT_EQ(b.end_offset, expected[i].end_offset) << i;
        EXPECT_TRUE(b.has_address) << i;
        EXPECT_EQ(b.start_address, expected[i].address) << i;
        EXPECT_EQ(b.size, expected[i].payload->size()) << i;
        EXPECT_EQ(b.crc32, crc_of(*expected[i].payload)) << i;
        EXPECT_EQ(b.check, CheckState::kFits) << i;
        EXPECT_LT(b.start_cycles, b.end_cycles) << i;
        if (i > 0) {
            EXPECT_LE(file.blocks[i - 1].end_cycles, b.start_cycles) << i;
        }
    }
    EXPECT_EQ(file.blocks[0].pilot_pulses, kHeaderPilotPulses);
    EXPECT_EQ(file.blocks[2].pilot_pulses, kDataPilotPulses);
    EXPECT_EQ(file.end_cycles, file.blocks[3].end_cycles);
}

// A Turbo Tape 64 file is its header (192 bytes after the type byte) and
// its data block; the data block's end is its check byte's.
TEST(TapeBlocks, TurboTapeFileIsHeaderAndData) {
    const TapeProgram program = test_program("TURBO", 0x2000, 1000, 5);
    const MadeTape made = make_turbo_tape({program});
    const TapeCatalog catalog = catalog_of(made.bytes);
    ASSERT_EQ(catalog.entries.size(), 1u);
    const CatalogEntry& file = catalog.entries[0];
    ASSERT_EQ(file.blocks.size(), 2u);
    const std::vector<uint8_t> header = turbo_header_block(program, kTurboProgramType);
    const TapeBlock& h = file.blocks[0];
    const TapeBlock& d = file.blocks[1];
    const size_t header_start = made.pilot_offsets[0];
    const size_t sync = 9 * 8;
    EXPECT_EQ(h.kind, BlockKind::kHeader);
    EXPECT_EQ(h.offset, header_start);
    EXPECT_EQ(h.pilot_pulses, kTurboHeaderPilotBytes * 8);
    EXPECT_EQ(h.data_offset, header_start + kTurboHeaderPilotBytes * 8 + sync);
    EXPECT_EQ(h.end_offset, h.data_offset + header.size() * 8);
    EXPECT_EQ(h.size, 192u);
    EXPECT_EQ(h.crc32, crc_of(std::vector<uint8_t>(header.begin() + 1, header.end())));
    EXPECT_EQ(h.check, CheckState::kNone);
    const size_t data_start = h.end_offset + kTurboTrailerBytes * 8;
    EXPECT_EQ(d.kind, BlockKind::kData);
    EXPECT_TRUE(d.continues_load);
    EXPECT_EQ(d.offset, data_start);
    EXPECT_EQ(d.data_offset, data_start + kTurboDataPilotBytes * 8 + sync);
    // The type byte, the data, the check byte.
    EXPECT_EQ(d.end_offset, d.data_offset + (1 + program.body.size() + 1) * 8);
    EXPECT_EQ(d.start_address, 0x2000);
    EXPECT_EQ(d.size, program.body.size());
    EXPECT_EQ(d.crc32, crc_of(program.body));
    EXPECT_EQ(d.check, CheckState::kFits);
    EXPECT_EQ(file.check, CheckState::kFits);
}

}  // namespace

namespace {

// Boot files as real tapes carry them, each one file whose data block
// decodes: a data block that holds less than the header's range, a
// countdown that starts late (before the header after its long pilot and
// before every copy), a data block saved once, a pause before the data.
TEST(TapeBlocks, RomBootFilesAsRealTapesWriteThem) {
    const struct {
        const char* label;
        RomLayout layout;
        size_t data_bytes;
        size_t blocks;
        bool late;
    } cases[] = {
        {"as the ROM saves it", {}, 723, 4, false},
        {"short data block", {646, kSyncLength, true, 0}, 646, 4, false},
        {"late countdown", {~size_t{0}, 5, true, 0}, 723, 4, true},
        {"one data copy after a pause", {~size_t{0}, kSyncLength, false, 4000}, 723, 3, false},
        {"short, late, once", {20, 6, false, 4000}, 20, 3, true},
    };
    for (const auto& c : cases) {
        const TapeProgram program = test_program("BOOT", 0x0316, 723, 8);
        std::vector<uint8_t> tape;
        write_tap_header(&tape, 1, 0);
        append_rom_program(&tape, program, c.layout);
        const size_t turbo_start = tape.size();
        append_long_count(&tape, kSilenceCycles);
        append_turbo_tape_file(&tape, test_program("NEXT", 0x2000, 100, 9));
        write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));

        const TapeCatalog catalog = catalog_of(tape);
        ASSERT_EQ(catalog.entries.size(), 2u) << c.label;
        const CatalogEntry& boot = catalog.entries[0];
        EXPECT_EQ(boot.name, "BOOT") << c.label;
        EXPECT_EQ(boot.start_address, 0x0316) << c.label;
        EXPECT_EQ(boot.end_address, 0x0316 + 723) << c.label;
        EXPECT_EQ(boot.check, CheckState::kFits) << c.label;
        EXPECT_TRUE(catalog.problems.empty()) << c.label << ": " << catalog.problems[0];
        ASSERT_EQ(boot.blocks.size(), c.blocks) << c.label;
        const std::vector<uint8_t> data(program.body.begin(), program.body.begin() + static_cast<long>(c.data_bytes));
        for (size_t i = 2; i < boot.blocks.size(); ++i) {
            const TapeBlock& b = boot.blocks[i];
            EXPECT_EQ(b.kind, BlockKind::kData) << c.label;
            EXPECT_EQ(b.size, c.data_bytes) << c.label;
            EXPECT_EQ(b.crc32, crc_of(data)) << c.label;
            EXPECT_EQ(b.check, CheckState::kFits) << c.label;
        }
        for (const TapeBlock& b : boot.blocks) {
            EXPECT_EQ(b.remark.empty(), !c.late) << c.label << ": " << b.remark;
            // The payload begins after the countdown, however long.
            EXPECT_EQ(b.end_offset - b.data_offset >= (b.size + 1) * 20, true) << c.label;
        }
        if (c.late) {
            char remark[64];
            snprintf(remark, sizeof remark, "its countdown starts late, at $%02zX (not $89)", 0x80 + c.layout.countdown);
            EXPECT_EQ(boot.blocks[0].remark, remark) << c.label;
        }
        // The file ends with its last data block's end marker, before the trailer.
        const TapeBlock& last = boot.blocks.back();
        EXPECT_EQ(boot.end_cycles, last.end_cycles) << c.label;
        EXPECT_EQ(last.end_cycles, tally_as_player(tape.data(), last.end_offset - kTrailerPulses).total_cycles)
            << c.label;
        EXPECT_EQ(last.end_offset, turbo_start) << c.label;
        EXPECT_EQ(catalog.entries[1].name, "NEXT") << c.label;
    }
}

// A Turbo Tape 64 data block with no header before it, right after a
// complete file, is a block of its own that begins a file, not more of
// the file before; the files' end times are their last byte's, exactly.
TEST(TapeBlocks, TurboDataWithoutHeaderIsAFileOfItsOwn) {
    const TapeProgram program = test_program("WHOLE", 0x2000, 300, 3);
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_turbo_tape_file(&tape, program);
    const size_t stray = tape.size();
    const std::vector<uint8_t> data = turbo_data_block(test_program("", 0x3000, 200, 4));
    // A short pilot and no pause: nothing but the missing header sets it apart.
    append_two_width_block(&tape, kTurboTape64, 100, data.data(), data.size());
    append_pulses(&tape, 0x60, 8);
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));

    const TapeCatalog catalog = catalog_of(tape);
    ASSERT_EQ(catalog.entries.size(), 2u);
    const CatalogEntry& whole = catalog.entries[0];
    const CatalogEntry& alone = catalog.entries[1];
    EXPECT_EQ(whole.name, "WHOLE");
    ASSERT_EQ(whole.blocks.size(), 2u);
    EXPECT_EQ(alone.pilot_offset, stray);
    EXPECT_TRUE(alone.unnamed);
    EXPECT_EQ(alone.family, LoaderFamily::kTurboTape64);
    ASSERT_EQ(alone.blocks.size(), 1u);
    EXPECT_EQ(alone.blocks[0].kind, BlockKind::kData);
    EXPECT_FALSE(alone.blocks[0].has_address);
    // The data block's check byte ends the first file; the stray block's
    // last byte the second.
    const size_t check_end = whole.blocks[1].data_offset + (1 + program.body.size() + 1) * 8;
    EXPECT_EQ(whole.end_cycles, tally_as_player(tape.data(), check_end).total_cycles);
    const size_t stray_end = alone.blocks[0].data_offset + data.size() * 8;
    EXPECT_EQ(alone.blocks[0].end_offset, stray_end);
    EXPECT_EQ(alone.end_cycles, tally_as_player(tape.data(), stray_end).total_cycles);
}

}  // namespace

// Which file a block joins: a block that carries on a load stays with the
// file before it only where that file is of its own family (or it is a
// control block ending that load): a chain whose head was damaged must not
// be listed as part of an unknown block or of another family's file.
TEST(TapeBlocks, ContinuingBlocksJoinOnlyANamedFamilysFile) {
    const auto block = [](LoaderFamily family, size_t offset, bool continues) {
        TapeBlock b;
        b.family = family;
        if (family == LoaderFamily::kBleeploadTrigger) b.kind = BlockKind::kControl;
        b.offset = offset;
        b.data_offset = offset + 10;
        b.end_offset = offset + 100;
        b.start_cycles = offset * 8;
        b.end_cycles = offset * 8 + 800;
        b.continues_load = continues;
        return b;
    };
    const struct {
        const char* label;
        LoaderFamily before;
        LoaderFamily after;
        size_t files;
        bool trigger_between = false;  // another family's control block inside the load
    } cases[] = {
        {"a chain's next block", LoaderFamily::kBleepload, LoaderFamily::kBleepload, 1},
        {"a trigger after its chain", LoaderFamily::kBleepload, LoaderFamily::kBleeploadTrigger, 1},
        {"a named block after an unknown one", LoaderFamily::kUnknownTurbo, LoaderFamily::kBleepload, 2},
        {"an unknown block's own continuation", LoaderFamily::kUnknownTurbo, LoaderFamily::kUnknownTurbo, 1},
        {"ROM data after another family's block", LoaderFamily::kHiTec, LoaderFamily::kRomLoader, 2},
        {"a chain's next block after a stray trigger", LoaderFamily::kOceanImagineF2, LoaderFamily::kOceanImagineF2, 1, true},
    };
    for (const auto& c : cases) {
        std::vector<TapeBlock> blocks = {block(c.before, 100, false), block(c.after, 200, true)};
        if (c.trigger_between) blocks.push_back(block(LoaderFamily::kBleeploadTrigger, 150, true));
        const std::vector<CatalogEntry> files = files_from_blocks(std::move(blocks));
        ASSERT_EQ(files.size(), c.files) << c.label;
        EXPECT_EQ(files.back().family, c.files == 1 ? c.before : c.after) << c.label;
    }
}
