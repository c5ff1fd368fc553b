// What a file's line takes from its blocks: addresses where no header names
// them, and whether its check fits only through a repeat.
#include <gtest/gtest.h>

#include <vector>

#include "catalogue/tape_catalog.h"

namespace {

// Builds a bare block. Each block ends 10 bytes after its offset, and only a size above zero sets
// both its payload and its address, so a size of 0 leaves a block with neither.
TapeBlock block(LoaderFamily family, BlockKind kind, size_t offset, CheckState check, bool repeat = false,
                uint16_t address = 0, uint32_t size = 0) {
    TapeBlock made;
    made.family = family;
    made.kind = kind;
    made.offset = offset;
    made.end_offset = offset + 10;
    made.check = check;
    made.repeat = repeat;
    // Repeats and data blocks are marked as continuing a load, so each case's blocks join one
    // entry.
    made.continues_load = repeat || kind == BlockKind::kData;
    made.has_payload = size > 0;
    made.has_address = size > 0;
    made.start_address = address;
    made.size = size;
    return made;
}

TEST(FileLine, AddressesFromTheBlocksAndARepeatThatAloneFits) {
    // The cases pin how an entry's range is found: it starts at its first block and ends at the
    // furthest end, start + size. Burner $0901 + $200 gives $0B01, and ROM $0801 + 10 gives $080B.
    // A block at $FF00 of $200 would reach $10100, which is past $FFFF, so that entry gets no
    // addresses.
    constexpr auto kRom = LoaderFamily::kRomLoader;
    constexpr auto kBurner = LoaderFamily::kBurner;
    const auto fits = CheckState::kFits;
    const auto fails = CheckState::kFails;
    const struct {
        const char* label;
        std::vector<TapeBlock> blocks;
        bool has_addresses;
        uint16_t start, end;
        CheckState check;
        // This is set only when the first copy fails and its repeat fits. When both copies fit or
        // both fail, it stays false and the entry's check matches the copies.
        bool repeat_fits;
    } cases[] = {
        {"Burner blocks, each with its address",
         {block(kBurner, BlockKind::kBlock, 20, fits, false, 0x0801, 0x100),
          block(kBurner, BlockKind::kData, 900, fits, false, 0x0901, 0x200)},
         true, 0x0801, 0x0B01, fits, false},
        {"a block past $FFFF gives none", {block(kBurner, BlockKind::kBlock, 20, fits, false, 0xFF00, 0x200)},
         false, 0, 0, fits, false},
        {"the first data copy fails, its repeat fits",
         {block(kRom, BlockKind::kData, 20, fails, false, 0x0801, 10),
          block(kRom, BlockKind::kData, 200, fits, true, 0x0801, 10)},
         true, 0x0801, 0x080B, fits, true},
        {"both copies fit",
         {block(kRom, BlockKind::kData, 20, fits, false, 0x0801, 10),
          block(kRom, BlockKind::kData, 200, fits, true, 0x0801, 10)},
         true, 0x0801, 0x080B, fits, false},
        {"both copies fail",
         {block(kRom, BlockKind::kData, 20, fails, false, 0x0801, 10),
          block(kRom, BlockKind::kData, 200, fails, true, 0x0801, 10)},
         true, 0x0801, 0x080B, fails, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case must give exactly one entry. The ASSERT ends the whole test at the first case
        // that doesn't, not just that case.
        const std::vector<CatalogEntry> files = files_from_blocks(c.blocks);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].has_addresses, c.has_addresses);
        // The start and end are compared only where addresses are expected, because an entry
        // without them holds no meaningful range.
        if (c.has_addresses) {
            EXPECT_EQ(files[0].start_address, c.start);
            EXPECT_EQ(files[0].end_address, c.end);
        }
        EXPECT_EQ(files[0].check, c.check);
        EXPECT_EQ(files[0].repeat_fits, c.repeat_fits);
    }
}

}  // namespace
