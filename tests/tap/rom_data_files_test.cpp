// Data files the ROM loader saves: a header of type 4, then the file's
// bytes in blocks of the header's format (type 2), each with its repeat,
// up to the end-of-tape block or the next header: one file, whose blocks
// are all listed with their checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "container/tap_file.h"
#include "families/rom/rom_format.h"
#include "model/crc32.h"
#include "tap/test_program.h"
#include "writers/rom/c16_rom_encoder.h"
#include "writers/rom/rom_encoder.h"

namespace {

// `size` bytes of a file as PRINT# writes them: never the $00 that ends it.
TapeProgram data_file(const char* name, size_t size, unsigned seed) {
    TapeProgram file = test_program(name, 0, size, seed);
    for (uint8_t& byte : file.body) byte = byte == 0 ? 1 : byte;
    return file;
}

std::vector<uint8_t> tap_of(const std::vector<uint8_t>& pulses) {
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, static_cast<uint32_t>(pulses.size()));
    tape.insert(tape.end(), pulses.begin(), pulses.end());
    return tape;
}

// The blocks after the header in the ROM's format: type 2, then the
// bytes (the C16's ROM keeps the bytes after the type byte alone).
std::vector<uint8_t> record_bytes(const std::vector<TapeBlock>& blocks, bool c16) {
    std::vector<uint8_t> bytes;
    for (const TapeBlock& block : blocks) {
        if (block.kind != BlockKind::kData || block.repeat) continue;
        EXPECT_EQ(block.size, c16 ? kRecordDataBytes : kHeaderBlockSize);
        EXPECT_EQ(block.type, kSequentialRecordType);
        bytes.insert(bytes.end(), block.payload.begin() + (c16 ? 0 : 1), block.payload.end());
    }
    return bytes;
}

TEST(RomDataFiles, HeaderAndItsBlocksAreOneFile) {
    const struct {
        const char* label;
        size_t size;  // the file's bytes: with its end mark, 191 to a block
        bool end_of_tape;
        size_t records;
    } cases[] = {
        {"one block", 50, false, 1},
        {"one block, full with its end mark", kRecordDataBytes - 1, true, 1},
        {"several blocks", 600, false, 4},
        {"several blocks, then the end of the tape", 3 * kRecordDataBytes, true, 4},
    };
    for (const auto& c : cases) {
        for (const bool c16 : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (c16 ? ", C16" : ", C64"));
            const TapeProgram file = data_file("NOTES", c.size, 3);
            std::vector<uint8_t> pulses;
            if (c16) {
                append_c16_data_file(&pulses, file, c.end_of_tape);
            } else {
                append_rom_data_file(&pulses, file, c.end_of_tape);
            }
            CatalogOptions options;
            options.keep_payloads = true;
            const std::vector<uint8_t> tape = tap_of(pulses);
            const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size(), options);
            EXPECT_TRUE(catalog.problems.empty());
            ASSERT_EQ(catalog.entries.size(), 1u);
            const CatalogEntry& entry = catalog.entries[0];
            EXPECT_EQ(entry.name, "NOTES");
            EXPECT_EQ(entry.type, kSequentialFileType);
            EXPECT_EQ(entry.check, CheckState::kFits);
            // Header and repeat, each block and repeat, the end of the tape's two.
            ASSERT_EQ(entry.blocks.size(), 2 + 2 * c.records + (c.end_of_tape ? 2 : 0));
            for (size_t i = 0; i < entry.blocks.size(); ++i) {
                EXPECT_EQ(entry.blocks[i].repeat, i % 2 == 1) << i;
                EXPECT_EQ(entry.blocks[i].check, CheckState::kFits) << i;
                const bool record = i >= 2 && i < 2 + 2 * c.records;
                EXPECT_EQ(entry.blocks[i].kind, record ? BlockKind::kData : BlockKind::kHeader) << i;
            }
            if (c.end_of_tape) {
                EXPECT_EQ(entry.blocks.back().type, kEndOfTapeType);
            }
            // The bytes in order, the end mark after them.
            const std::vector<uint8_t> bytes = record_bytes(entry.blocks, c16);
            ASSERT_EQ(bytes.size(), c.records * kRecordDataBytes);
            EXPECT_TRUE(std::equal(file.body.begin(), file.body.end(), bytes.begin()));
            EXPECT_EQ(bytes[file.body.size()], 0);
        }
    }
}

// A data file ends at the next header: the program after it, or another
// data file, is a file of its own; a spoilt first copy of one of its
// blocks leaves the file whole, its repeat fitting.
TEST(RomDataFiles, NextHeaderEndsTheFile) {
    const TapeProgram first = data_file("FIRST", 400, 4);
    const TapeProgram second = data_file("SECOND", 100, 5);
    const TapeProgram program = test_program("PROG", 0xC000, 80, 6);
    std::vector<uint8_t> pulses;
    append_rom_data_file(&pulses, first);
    append_long_count(&pulses, kSilenceCycles);
    append_rom_data_file(&pulses, second);
    append_long_count(&pulses, kSilenceCycles);
    append_rom_program(&pulses, program);
    std::vector<uint8_t> tape = tap_of(pulses);
    const std::vector<uint8_t> clean = tape;
    {
        const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
        ASSERT_EQ(catalog.entries.size(), 3u);
        EXPECT_EQ(catalog.entries[0].name, "FIRST");
        EXPECT_EQ(catalog.entries[0].blocks.size(), 2u + 2 * 3);
        EXPECT_EQ(catalog.entries[1].name, "SECOND");
        EXPECT_EQ(catalog.entries[1].blocks.size(), 2u + 2 * 1);
        EXPECT_EQ(catalog.entries[2].name, "PROG");
        EXPECT_EQ(catalog.entries[2].type, kMachineProgramType);
        // Where the second block of FIRST begins: spoil its first copy there.
        const TapeBlock& record = catalog.entries[0].blocks[4];
        ASSERT_EQ(record.kind, BlockKind::kData);
        // A bit's pulses swapped in the tenth byte after the countdown.
        const size_t at = record.data_offset + 10 * 20 + 2;
        std::swap(tape[at], tape[at + 1]);
    }
    const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
    ASSERT_EQ(catalog.entries.size(), 3u);
    const CatalogEntry& entry = catalog.entries[0];
    EXPECT_EQ(entry.name, "FIRST");
    ASSERT_EQ(entry.blocks.size(), 2u + 2 * 3);
    EXPECT_EQ(entry.blocks[4].check, CheckState::kFails);
    EXPECT_EQ(entry.blocks[5].check, CheckState::kFits);
    EXPECT_EQ(entry.check, CheckState::kFits);
    EXPECT_TRUE(entry.repeat_fits);
}

// A data file's block whose header is lost is listed all the same, as a
// file of its own: nothing the ROM wrote soundly is dropped.
TEST(RomDataFiles, BlockWithoutItsHeaderIsAFileOfItsOwn) {
    std::vector<uint8_t> record(kHeaderBlockSize, kTapeNamePad);
    record[0] = kSequentialRecordType;
    std::vector<uint8_t> pulses;
    append_rom_program(&pulses, test_program("PROG", 0xC000, 80, 7));
    append_long_count(&pulses, kSilenceCycles);
    append_pulses(&pulses, kShortPulse, kDataPilotPulses);
    append_block(&pulses, kFirstSyncStart, record.data(), record.size());
    append_pulses(&pulses, kShortPulse, kRepeatGapPulses);
    append_block(&pulses, kRepeatSyncStart, record.data(), record.size());
    append_pulses(&pulses, kShortPulse, kTrailerPulses);
    const std::vector<uint8_t> tape = tap_of(pulses);
    const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
    ASSERT_EQ(catalog.entries.size(), 2u);
    EXPECT_EQ(catalog.entries[0].name, "PROG");
    EXPECT_EQ(catalog.entries[0].blocks.size(), 4u);
    EXPECT_TRUE(catalog.entries[1].unnamed);
    ASSERT_EQ(catalog.entries[1].blocks.size(), 2u);
    EXPECT_EQ(catalog.entries[1].blocks[0].kind, BlockKind::kData);
    EXPECT_EQ(catalog.entries[1].check, CheckState::kFits);
}

}  // namespace
