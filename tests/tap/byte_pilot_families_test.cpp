// The byte-pilot two-width families (Burner and its Mastertronic variant,
// Accolade, and the XOR-checked block loaders) on tapes our encoders
// write from the formats' facts: every block read back byte for byte at
// its place, through jitter and drift, a damaged check reported as such,
// and no block taken where its family's evidence is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "container/tap_file.h"
#include "decoding/detector.h"
#include "tap/family_test_support.h"
#include "writers/two_width/byte_pilot_encoder.h"

namespace {

void write_rom_boot(Writer* w, const std::vector<uint8_t>& header) {
    w->rom_boot(header, test_program("BOOT", 0x02A7, 101, 99).body);
}

// Burner: a boot header naming the loader, then blocks of its own kind.
void write_burner(Writer* w, const BurnerLayout& layout, bool msb_first, bool with_boot) {
    const TapeProgram boot = test_program("GAME", 0x02A7, 101, 7);
    const uint8_t pilot = msb_first ? 0x96 : 0xE3;
    const uint8_t sync = msb_first ? 0xAD : 0xED;
    if (with_boot) {
        write_rom_boot(w, burner_boot_header(boot, layout, msb_first, pilot, sync));
    } else {
        write_rom_boot(w, header_block(boot));
    }
    BurnerParameters parameters{layout.family, msb_first, pilot, sync};
    const TwoWidthFamily row = burner_row(parameters);
    const bool variant = layout.family == LoaderFamily::kBurnerMastertronic;
    const TapeProgram programs[] = {test_program("", 0x0300, 12, 1), test_program("", 0xE000, 3000, 2),
                                    test_program("", 0xDD00, 3, 3)};
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> bytes = burner_block_bytes(programs[i], variant, i < 2 ? 1 : 0);
        ExpectedBlock e;
        e.family = layout.family;
        e.address = programs[i].load_address;
        e.payload = programs[i].body;
        w->two_width_block(row, kBurnerPilotBytes, bytes, e);
        if (variant) w->pulses(std::vector<uint8_t>(kBurnerSparePulses, row.zero_pulse));
        w->silence();
    }
    if (!with_boot) w->blocks.clear();
}

// Accolade: three named files, one a whole number of pieces long.
void write_accolade(Writer* w, bool damaged) {
    write_rom_boot(w, header_block(test_program("", 0x0801, 424, 5)));
    const struct {
        const char* name;
        TapeProgram program;
    } files[] = {
        {"TLOAD2", test_program("", 0x20B0, 738, 11)},
        {"CLOUD.SPR", test_program("", 0x2000, 512, 12)},
        {"SIXTEEN.CHARSXYZ", test_program("", 0x0038, 100, 13)},
    };
    for (size_t i = 0; i < 3; ++i) {
        const bool spoil = damaged && i == 0;
        ExpectedBlock e;
        e.family = LoaderFamily::kAccolade;
        e.address = files[i].program.load_address;
        e.payload = files[i].program.body;
        e.check = spoil ? CheckState::kFails : CheckState::kFits;
        e.has_name = true;
        e.name = files[i].name;
        w->two_width_block(kAccolade, kAccoladePilotBytes, accolade_file_bytes(files[i].name, files[i].program, spoil ? 2 : SIZE_MAX), e);
        w->silence();
    }
}

// Three blocks of one XOR-checked family's variant, at its own widths and
// pilot length, after a boot file; the second with a damaged check when
// asked.
void write_xor_blocks(Writer* w, const XorBlockGroup& group, size_t variant, uint8_t zero, uint8_t one,
                      size_t pilot_bytes, bool damaged) {
    write_rom_boot(w, header_block(test_program("", 0x0801, 200, 5)));
    const XorBlockLayout& layout = group.layouts[variant];
    const TwoWidthFamily row = with_widths(*group.row, zero, one);
    const TapeProgram programs[] = {test_program("FIRST", 0x0801, 700, 21), test_program("SECOND", 0xC000, 256, 22),
                                    test_program("THIRD ONE", 0x0400, 1, 23)};
    for (size_t i = 0; i < 3; ++i) {
        const bool spoil = damaged && i == 1;
        ExpectedBlock e;
        e.family = layout.family;
        e.address = programs[i].load_address;
        e.payload = programs[i].body;
        e.check = spoil ? CheckState::kFails : CheckState::kFits;
        const char* names[] = {"FIRST", "SECOND", "THIRD ONE"};
        if (layout.name_at != kNoName) {
            e.has_name = true;
            e.name = names[i];
        }
        w->two_width_block(row, pilot_bytes, xor_block_bytes(layout, programs[i], spoil, static_cast<uint8_t>(i)), e);
        w->silence();
    }
}

// An Accolade file whose data holds what Freeload's decoder, reading the
// same pulses, takes for a block of its own (pilot, sync, addresses, data,
// a wrong XOR): the Accolade file's checks hold, the look-alike is none.
void write_accolade_holding_look_alike(Writer* w) {
    write_rom_boot(w, header_block(test_program("", 0x0801, 424, 5)));
    TapeProgram program = test_program("", 0x3000, 600, 31);
    std::vector<uint8_t> inside(60, kFreeload.pilot_byte);
    inside.push_back(kFreeload.sync[0]);
    const std::vector<uint8_t> fake = xor_block_bytes(kFreeloadGroup.layouts[0], test_program("", 0x1000, 40, 32), true);
    inside.insert(inside.end(), fake.begin(), fake.end());
    std::copy(inside.begin(), inside.end(), program.body.begin() + 10);
    write_accolade_host(w, kAccolade, program);
}

const FamilyCase kCases[] = {
    {"Burner", [](Writer* w) { write_burner(w, kBurnerLayouts[0], false, true); }},
    {"BurnerMastertronicFirstKind", [](Writer* w) { write_burner(w, kBurnerLayouts[1], true, true); }},
    {"BurnerMastertronicSecondKind", [](Writer* w) { write_burner(w, kBurnerLayouts[2], false, true); }},
    // The same blocks after a boot header that names no Burner loader.
    {"BurnerWithoutItsBoot", [](Writer* w) { write_burner(w, kBurnerLayouts[0], false, false); }},
    {"Accolade", [](Writer* w) { write_accolade(w, false); }},
    {"AccoladeDamagedPiece", [](Writer* w) { write_accolade(w, true); }},
    {"AccoladeHoldingAFreeloadLookAlike", write_accolade_holding_look_alike},
    {"Freeload", [](Writer* w) { write_xor_blocks(w, kFreeloadGroup, 0, 0x24, 0x42, 128, false); }},
    {"FreeloadCloneShortPilot", [](Writer* w) { write_xor_blocks(w, kFreeloadGroup, 0, 0x22, 0x45, 64, false); }},
    {"FreeloadDamagedXor", [](Writer* w) { write_xor_blocks(w, kFreeloadGroup, 0, 0x24, 0x42, 128, true); }},
    {"UsGold", [](Writer* w) { write_xor_blocks(w, kUsGoldGroup, 0, 0x24, 0x42, 64, false); }},
    {"UsGoldDamagedXor", [](Writer* w) { write_xor_blocks(w, kUsGoldGroup, 0, 0x24, 0x42, 64, true); }},
    {"AceOfAces", [](Writer* w) { write_xor_blocks(w, kAceOfAcesGroup, 0, 0x22, 0x47, 256, false); }},
    {"Rasterload", [](Writer* w) { write_xor_blocks(w, kAceOfAcesGroup, 1, 0x26, 0x58, 32, false); }},
    {"RasterloadDamagedXor", [](Writer* w) { write_xor_blocks(w, kAceOfAcesGroup, 1, 0x26, 0x58, 32, true); }},
    {"Virgin", [](Writer* w) { write_xor_blocks(w, kVirginGroup, 0, 0x21, 0x3B, 256, false); }, true},
    {"HiTec", [](Writer* w) { write_xor_blocks(w, kVirginGroup, 1, 0x25, 0x45, 256, false); }, true},
    {"HiTecDamagedXor", [](Writer* w) { write_xor_blocks(w, kVirginGroup, 1, 0x25, 0x45, 256, true); }, true},
    {"FirebirdT1", [](Writer* w) { write_xor_blocks(w, kFirebirdGroup, 0, 0x44, 0x7E, 254, false); }},
    {"FirebirdT2", [](Writer* w) { write_xor_blocks(w, kFirebirdGroup, 0, 0x45, 0x65, 254, false); }},
    {"FirebirdDamagedXor", [](Writer* w) { write_xor_blocks(w, kFirebirdGroup, 0, 0x45, 0x65, 254, true); }},
};

class BytePilotFamilies : public ::testing::TestWithParam<FamilyTableRow> {};

TEST_P(BytePilotFamilies, ReadBackByteForByte) {
    if (std::get<0>(GetParam()).speed_tells_variant && std::get<1>(GetParam()).drift > 0) {
        GTEST_SKIP() << "told from its sibling by speed alone";
    }
    Writer w = write_row(GetParam(), 3);
    const TapeCatalog catalog = catalog_written(&w);
    // Every block of these families begins a load: ExpectedBlock's default.
    expect_blocks(found_blocks(catalog, named_family), w.blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, BytePilotFamilies, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kDistortions)),
                         family_row_name);

// A boot file, Burner blocks, an Accolade file, then a loader no decoder
// knows: the right files, in tape order, each of its own family.
TEST(BytePilotFamiliesMixed, BootTwoFamiliesAndAnUnknownLoaderInOrder) {
    Writer w(kDistortions[0], 5);
    write_burner(&w, kBurnerLayouts[0], false, true);
    const TapeProgram file = test_program("", 0x2000, 300, 41);
    ExpectedBlock e;
    e.family = LoaderFamily::kAccolade;
    w.two_width_block(kAccolade, kAccoladePilotBytes, accolade_file_bytes("NEXT", file), e);
    w.silence();
    const std::vector<uint8_t> unknown = random_bytes(200, 42);
    w.two_width_block(made_up_loader(), 300, unknown, ExpectedBlock{});
    w.silence();
    const TapeCatalog catalog = catalog_written(&w);
    const std::vector<std::pair<LoaderFamily, size_t>> expected = {
        {LoaderFamily::kRomLoader, kTapHeaderBytes},
        {LoaderFamily::kBurner, w.blocks[0].offset},
        {LoaderFamily::kBurner, w.blocks[1].offset},
        {LoaderFamily::kBurner, w.blocks[2].offset},
        {LoaderFamily::kAccolade, w.blocks[3].offset},
        {LoaderFamily::kUnknownTurbo, w.blocks[4].offset},
    };
    EXPECT_EQ(files_of(catalog), expected);
    ASSERT_EQ(catalog.entries.size(), expected.size());
    EXPECT_EQ(catalog.entries[4].name, "NEXT");
}

// A byte pilot is sought a group of eight pulses at a time, every other
// group: a file with the shortest pilot its family takes is found wherever
// it falls against the scan's batches of pulses and the end of its ring
// of them (1024 and 4096 pulses).
TEST(BytePilotPlacement, ShortestPilotFoundWhereverItFalls) {
    const TapeProgram file = test_program("", 0x2000, 40, 61);
    const std::vector<uint8_t> bytes = accolade_file_bytes("PLACED", file);
    for (const size_t around : {size_t{1024}, size_t{4096}}) {
        for (size_t lead = around - 70; lead < around + 10; ++lead) {
            std::vector<uint8_t> tape;
            write_tap_header(&tape, 1, 0);
            // Noise no loader reads, then the file.
            for (size_t i = 0; i < lead; ++i) tape.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0x90 : 0x12));
            const size_t file_at = tape.size();
            append_two_width_block(&tape, kAccolade, kAccolade.min_pilot_bytes, bytes.data(), bytes.size());
            append_long_count(&tape, kSilenceCycles);
            write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
            const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
            ASSERT_EQ(catalog.entries.size(), 1u) << "lead " << lead;
            EXPECT_EQ(catalog.entries[0].family, LoaderFamily::kAccolade) << "lead " << lead;
            EXPECT_EQ(catalog.entries[0].pilot_offset, file_at) << "lead " << lead;
            EXPECT_EQ(catalog.entries[0].name, "PLACED") << "lead " << lead;
        }
    }
}

// A pilot byte that reads the same two pulses on ($AA) can be locked on
// between its bytes where the seek begins inside the pilot (at the end of
// a batch): the sync still ends it where it lies, the block is read from
// there, and the pilot is listed from its first pulse, after the few
// pulses of the motor's start that real tapes show before it.
TEST(BytePilotPlacement, PilotThatRepeatsWithinItsByteReadWhereverItFalls) {
    const struct {
        const char* label;
        size_t layout;
        uint8_t zero, one;
        LoaderFamily family;
    } cases[] = {
        {"Virgin", 0, 0x21, 0x3B, LoaderFamily::kVirgin},
        {"Hi-Tec", 1, 0x25, 0x45, LoaderFamily::kHiTec},
    };
    const TapeProgram file = test_program("", 0x1C00, 300, 62);
    for (const auto& c : cases) {
        const TwoWidthFamily row = with_widths(kVirginHiTec, c.zero, c.one);
        const std::vector<uint8_t> bytes = xor_block_bytes(kVirginGroup.layouts[c.layout], file);
        for (size_t lead = 1024 - 40; lead < 1024 + 4; ++lead) {
            SCOPED_TRACE(std::string(c.label) + ", lead " + std::to_string(lead));
            std::vector<uint8_t> tape;
            write_tap_header(&tape, 1, 0);
            for (size_t i = 0; i < lead; ++i) tape.push_back(0x90);
            for (size_t i = 0; i < 9; ++i) tape.push_back(i < 5 ? c.zero : c.one);
            const size_t file_at = tape.size();
            append_two_width_block(&tape, row, 256, bytes.data(), bytes.size());
            append_long_count(&tape, kSilenceCycles);
            write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
            const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
            ASSERT_EQ(catalog.entries.size(), 1u);
            const CatalogEntry& entry = catalog.entries[0];
            EXPECT_EQ(entry.family, c.family);
            EXPECT_EQ(entry.pilot_offset, file_at);
            ASSERT_EQ(entry.blocks.size(), 1u);
            EXPECT_EQ(entry.blocks[0].data_offset, file_at + (256 + 1) * 8);
            EXPECT_EQ(entry.blocks[0].check, CheckState::kFits);
            EXPECT_EQ(entry.blocks[0].crc32, crc_of(file.body));
        }
    }
}

}  // namespace
