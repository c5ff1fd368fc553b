// tavrel extract as a person runs it: over a tape of a boot file, a Turbo
// Tape 64 file, Accolade files (one with a damaged piece), an Ocean New F4
// and a Mega-Save block, every load
// comes out as a .prg holding its load address and exactly the bytes that
// were saved, the listing says which failed its check, and the names are
// safe for any file system.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "writers/own_reader/super_pavloda_encoder.h"
#include "families/boot_keyed/cyberload_loaders.h"
#include "writers/boot_keyed/cyberload_encoder.h"
#include <nlohmann/json.hpp>

#include "writers/rom/c16_rom_encoder.h"
#include "writers/two_width/plug_in_encoders.h"
#include "writers/boot_keyed/enigma_encoder.h"
#include "writers/boot_keyed/rack_it_encoder.h"
#include "extract_files.h"
#include "harness/player_process.h"
#include "harness/temp_files.h"
#include "writers/two_width/byte_pilot_encoder.h"
#include "writers/two_width/ocean_new_encoder.h"
#include "families/two_width/plug_ins.h"
#include "writers/two_width/turbo_encoder.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"

namespace {

std::string prg_of(const TapeProgram& program) {
    std::string bytes;
    bytes += static_cast<char>(program.load_address & 0xFF);
    bytes += static_cast<char>(program.load_address >> 8);
    bytes.append(program.body.begin(), program.body.end());
    return bytes;
}

// A program `extract` should write, and its line in what it prints.
struct WrittenFile {
    const char* file;
    const TapeProgram* program;
    const char* line;
};

// Runs extract on `tape`, saved in `dir`, into `out`: it succeeds, and each
// expected file holds its program as a .prg and has its line.
PlayerResult extract_expecting(TempDir* dir, const std::vector<uint8_t>& tape, const std::string& out,
                               const std::vector<WrittenFile>& expected) {
    const std::string tap_path = dir->write("tape.tap", std::string(tape.begin(), tape.end()));
    PlayerProcess tool({"extract", tap_path, out}, toolbox_path());
    const PlayerResult result = tool.wait();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    for (const WrittenFile& e : expected) {
        EXPECT_EQ(read_file(out + "/" + e.file), prg_of(*e.program)) << e.file;
        EXPECT_NE(result.out.find(out + "/" + e.file + "  " + e.line), std::string::npos) << result.out;
    }
    return result;
}

TEST(Extract, EveryLoadAsAPrgWithItsCheckSaid) {
    ASSERT_FALSE(toolbox_path().empty());
    const TapeProgram boot = test_program("BOOT/1", 0x0801, 300, 1);
    const TapeProgram level = test_program("LEVEL 1", 0x2000, 1000, 2);
    const TapeProgram good = test_program("", 0x4000, 700, 3);
    const TapeProgram bad = test_program("", 0x5000, 600, 4);
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_rom_program(&tape, boot);
    append_long_count(&tape, kSilenceCycles);
    append_turbo_tape_file(&tape, level);
    append_long_count(&tape, kSilenceCycles);
    for (const auto& [name, program, damaged] : {std::tuple{"GOOD.", good, SIZE_MAX}, std::tuple{"BAD", bad, size_t{1}}}) {
        const std::vector<uint8_t> bytes = accolade_file_bytes(name, program, damaged);
        append_two_width_block(&tape, kAccolade, kAccoladePilotBytes, bytes.data(), bytes.size());
        append_long_count(&tape, kSilenceCycles);
    }
    // An Ocean New F4 block, whose filler to a whole page is no part of
    // the file, and a Mega-Save block.
    const TapeProgram ocean = test_program("", 0x6000, 300, 5);
    const std::vector<uint8_t> f4 = ocean_new_block_bytes(kOceanNewF4Reading, ocean.load_address, ocean.body, 1);
    append_two_width_block(&tape, with_widths(kFreeload, 0x24, 0x44), kOceanNewPilotBytes, f4.data(), f4.size());
    append_long_count(&tape, kSilenceCycles);
    const TapeProgram mega = test_program("", 0x7000, 200, 6);
    const std::vector<uint8_t> ms = mega_save_block_bytes(mega.load_address, mega.body, 0x7000, true);
    append_two_width_block(&tape, kMegaSaveRows[2], kMegaSavePilotBytes, ms.data(), ms.size());
    append_long_count(&tape, kSilenceCycles);
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));

    TempDir dir;
    const std::string out = dir.file("files/out");  // made, parents and all
    const PlayerResult result = extract_expecting(&dir, tape, out, {
        {"01-BOOT_1.prg", &boot, "$0801-$092D  300 bytes  ROM loader\n"},
        {"02-LEVEL_1.prg", &level, "$2000-$23E8  1000 bytes  Turbo Tape 64\n"},
        {"03-GOOD_.prg", &good, "$4000-$42BC  700 bytes  Accolade\n"},
        {"04-BAD.prg", &bad, "$5000-$5258  600 bytes  Accolade  check fails\n"},
        {"05.prg", &ocean, "$6000-$612C  300 bytes  Ocean New F4\n"},
        {"06.prg", &mega, "$7000-$70C8  200 bytes  Mega-Save\n"},
    });
    EXPECT_NE(result.out.find("6 files written to " + out + "\n"), std::string::npos) << result.out;
}

// Families whose boot files hold the addresses or the key: a Rack-It block
// comes out deciphered, Enigma's files at the addresses its code names,
// and a file whose address nothing names is said, not written.
TEST(Extract, BootKeyedFamiliesGiveTheirPlainBytesAtTheirAddresses) {
    ASSERT_FALSE(toolbox_path().empty());
    const RackItParameters rack_it = {0x5B, true, 0x25, 0x3D, 0x80, false};
    TapeProgram rack_it_boot = test_program("R", kRackItBootAddress, 0, 5);
    rack_it_boot.body = rack_it_boot_data(rack_it, RackItKeyForm::kImmediate);
    const TapeProgram level = test_program("", 0x3000, 900, 6);
    TapeProgram enigma_boot = test_program("E", 0x0801, 0, 7);
    enigma_boot.body = enigma_boot_data({EnigmaCallShape::kOnePage, 0xC000, 0, true, 0xC0FE});
    TapeProgram master = test_program("", 0xC000, 0, 8);
    master.body = enigma_master_loader({0xC000, 0x100, 0xC0FE, 0xC010, {{0x2000, 0x2000 + 500}}, false});
    const TapeProgram second = test_program("", 0x2000, 500, 9);
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_rom_program(&tape, rack_it_boot);
    append_long_count(&tape, kSilenceCycles);
    append_rack_it_block(&tape, rack_it, {level.load_address, level.body, 0xA7, 0x37, 1});
    append_long_count(&tape, kSilenceCycles);
    append_rom_program(&tape, enigma_boot);
    for (const std::vector<uint8_t>& bytes : {master.body, second.body, std::vector<uint8_t>(100, 0x42)}) {
        append_long_count(&tape, kSilenceCycles);
        append_enigma_file(&tape, bytes);
    }
    append_long_count(&tape, kSilenceCycles);
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));

    TempDir dir;
    const std::string out = dir.file("files");
    const PlayerResult result = extract_expecting(&dir, tape, out, {
        {"02.prg", &level, "$3000-$3384  900 bytes  Rack-It\n"},
        {"04.prg", &master, "$C000-$C100  256 bytes  Enigma\n"},
        {"05.prg", &second, "$2000-$21F4  500 bytes  Enigma\n"},
    });
    EXPECT_NE(result.out.find("  6  nothing written: a block without a load address, not written\n"), std::string::npos)
        << result.out;
}

TEST(Extract, AFolderThatCannotBeMadeIsOneLineAndAFailure) {
    TempDir dir;
    const MadeTape made = make_tape({test_program("ONE", 0x0801, 10, 1)});
    const std::string tap_path = dir.write("one.tap", std::string(made.bytes.begin(), made.bytes.end()));
    PlayerProcess tool({"extract", tap_path, tap_path + "/below"}, toolbox_path());
    const PlayerResult result = tool.wait();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "tavrel: cannot make the folder " + tap_path + "/below: Not a directory\n");
}

// A load whose blocks go to two places in memory: each run of blocks that
// follow each other is one .prg, the second named "-2"; a part holding a
// block whose check fails is said to fail, whatever blocks after it hold.
TEST(Extract, AGapInMemoryStartsAPartAndAFailedBlockMarksItsPart) {
    const std::vector<WildloadSubBlock> subs = {
        {0x1000, test_program("", 0, 100, 1).body, 0, true},
        {0x1064, test_program("", 0, 50, 2).body, 0, false},
        {0x2000, test_program("", 0, 30, 3).body, 0, false},
    };
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_wildload_chain(&tape, subs, kWildloadPilotBytes, 8);
    append_long_count(&tape, kSilenceCycles);
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    CatalogOptions options;
    options.keep_payloads = true;
    const ExtractPlan plan = plan_extract(catalog_tape_bytes(tape.data(), tape.size(), options));

    std::vector<uint8_t> first = subs[0].bytes;
    first.insert(first.end(), subs[1].bytes.begin(), subs[1].bytes.end());
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0].file_name, "01.prg");
    EXPECT_EQ(plan.files[0].address, 0x1000);
    EXPECT_EQ(plan.files[0].bytes, first);
    EXPECT_EQ(plan.files[0].check, CheckState::kFails);
    EXPECT_EQ(plan.files[1].file_name, "01-2.prg");
    EXPECT_EQ(plan.files[1].address, 0x2000);
    EXPECT_EQ(plan.files[1].bytes, subs[2].bytes);
    EXPECT_EQ(plan.files[1].check, CheckState::kFits);
}

// Each Cyberload stage's loads come out with the bytes the loader stores:
// the F2 files deciphered, a run of F3 sub-blocks joined where they follow
// in memory, the F4 files by their names without their pieces' checks.
TEST(Extract, CyberloadStagesGiveTheirLoadsBytes) {
    const BitTiming timing = {0x30, 0x5A, 0x3E};
    const CyberloadLoaderCode f2 = {0x1F0, 0x40, 0x5A}, f3 = {0x1F0, 0x0F, 0xCC}, f4 = {0x1F0, 0xEC, 0x96};
    const std::vector<uint8_t> loader3 = cyberload_stage_loader(f3), loader4 = cyberload_stage_loader(f4);
    const std::vector<uint8_t> sub[] = {test_program("", 0, 256, 5).body, test_program("", 0, 100, 6).body,
                                        test_program("", 0, 50, 7).body};
    const CyberloadF4File level = {"LEVEL 2", 0x4000, test_program("", 0, 600, 8).body};
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    const TapeProgram boot = test_program("CYBER", 0x0801, 180, 2);
    append_rom_file_with_header(&tape, cyberload_boot_header(boot, 0x1F0, 0xE3, 0x8E), cyberload_boot_body(180));
    append_long_count(&tape, kSilenceCycles);
    append_cyberload_chain(&tape, timing, 0xE3, 0x8E, {{0x2D, cyberload_loader2(f2, 0xAE, 0xD2)}});
    append_long_count(&tape, kSilenceCycles);
    append_cyberload_f2_file(&tape, timing, f2.pilot, f2.sync, 0xAE, 0xD2, 0xC000, loader3);
    append_long_count(&tape, kSilenceCycles);
    const uint16_t sub_at[] = {0x0800, 0x0900, 0x2000};
    for (size_t i = 0; i < 3; ++i) append_cyberload_f3_sub_block(&tape, timing, f3.pilot, f3.sync, sub_at[i], sub[i]);
    append_long_count(&tape, kSilenceCycles);
    append_cyberload_f2_file(&tape, timing, f2.pilot, f2.sync, 0xAE, 0xD2, 0xC800, loader4);
    append_long_count(&tape, kSilenceCycles);
    append_cyberload_f4_file(&tape, timing, f4.pilot, f4.sync, CyberloadF4Header::kThreshold, level);
    append_long_count(&tape, kSilenceCycles);
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    CatalogOptions options;
    options.keep_payloads = true;
    const ExtractPlan plan = plan_extract(catalog_tape_bytes(tape.data(), tape.size(), options));

    std::vector<uint8_t> run = sub[0];
    run.insert(run.end(), sub[1].begin(), sub[1].end());
    const struct {
        const char* file;
        uint16_t address;
        const std::vector<uint8_t>* bytes;
        const char* family;
    } expected[] = {
        {"03.prg", 0xC000, &loader3, "Cyberload F2"},     {"04.prg", 0x0800, &run, "Cyberload F3"},
        {"04-2.prg", 0x2000, &sub[2], "Cyberload F3"},    {"05.prg", 0xC800, &loader4, "Cyberload F2"},
        {"06-LEVEL_2.prg", 0x4000, &level.data, "Cyberload F4"},
    };
    ASSERT_EQ(plan.files.size(), 2 + std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ExtractedFile& file = plan.files[2 + i];
        EXPECT_EQ(file.file_name, expected[i].file);
        EXPECT_EQ(file.address, expected[i].address) << expected[i].file;
        EXPECT_EQ(file.bytes, *expected[i].bytes) << expected[i].file;
        EXPECT_EQ(file.family, expected[i].family);
        EXPECT_NE(file.check, CheckState::kFails) << expected[i].file;
    }
}

// A data file the ROM loader saved (several blocks, then the end of the
// tape) comes out as a .seq of its bytes alone, up to the $00 that ends
// it; programs as .prg. --json names every file's header type.
TEST(Extract, RomDataFileAsASeqAndHeaderTypesInJson) {
    ASSERT_FALSE(toolbox_path().empty());
    TapeProgram notes = test_program("NOTES", 0, 500, 5);
    for (uint8_t& byte : notes.body) byte = byte == 0 ? 0x20 : byte;  // PRINT# writes no $00
    const TapeProgram basic = test_program("BASIC", kBasicStart, 120, 6);
    const TapeProgram code = test_program("CODE", 0xC000, 60, 7);
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_rom_program(&tape, basic);
    append_long_count(&tape, kSilenceCycles);
    append_rom_data_file(&tape, notes, true);
    append_long_count(&tape, kSilenceCycles);
    append_rom_program(&tape, code);
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));

    TempDir dir;
    const std::string tap_path = dir.write("data.tap", std::string(tape.begin(), tape.end()));
    const std::string out = dir.file("out");
    PlayerProcess tool({"extract", tap_path, out}, toolbox_path());
    const PlayerResult result = tool.wait();
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_file(out + "/01-BASIC.prg"), prg_of(basic));
    EXPECT_EQ(read_file(out + "/02-NOTES.seq"), std::string(notes.body.begin(), notes.body.end()));
    EXPECT_EQ(read_file(out + "/03-CODE.prg"), prg_of(code));
    EXPECT_NE(result.out.find(out + "/02-NOTES.seq  data file  500 bytes  ROM loader\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("3 files written"), std::string::npos) << result.out;

    PlayerProcess info({"info", "--json", tap_path}, toolbox_path());
    const PlayerResult listed = info.wait();
    ASSERT_EQ(listed.exit_status, 0) << listed.err;
    const nlohmann::json files = nlohmann::json::parse(listed.out)["files"];
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]["header_type"], "relocatable program");
    EXPECT_EQ(files[0]["loads_at"], kBasicStart);
    EXPECT_EQ(files[1]["header_type"], "data file");
    EXPECT_TRUE(files[1]["loads_at"].is_null());
    EXPECT_EQ(files[1]["check"], "fits");
    // Header and repeat, three blocks of the file each twice, the end of the tape twice.
    ASSERT_EQ(files[1]["blocks"].size(), 2u + 6 + 2);
    EXPECT_EQ(files[1]["blocks"][2]["header_type"], "data file block");
    EXPECT_EQ(files[1]["blocks"][9]["header_type"], "end of tape");
    EXPECT_EQ(files[2]["header_type"], "program");
    EXPECT_TRUE(files[2]["loads_at"].is_null());
}

// The C16's ROM keeps a data file's blocks without their type byte: its
// .seq holds the same bytes as the C64's.
TEST(Extract, DataFileOfEitherRomIsTheSameSeq) {
    TapeProgram notes = test_program("NOTES", 0, 400, 9);
    for (uint8_t& byte : notes.body) byte = byte == 0 ? 0x20 : byte;
    for (const bool c16 : {false, true}) {
        SCOPED_TRACE(c16 ? "C16" : "C64");
        std::vector<uint8_t> pulses;
        if (c16) {
            append_c16_data_file(&pulses, notes);
        } else {
            append_rom_data_file(&pulses, notes);
        }
        std::vector<uint8_t> tape;
        write_tap_header(&tape, 1, static_cast<uint32_t>(pulses.size()));
        tape.insert(tape.end(), pulses.begin(), pulses.end());
        CatalogOptions options;
        options.keep_payloads = true;
        const ExtractPlan plan = plan_extract(catalog_tape_bytes(tape.data(), tape.size(), options));
        ASSERT_EQ(plan.files.size(), 1u);
        EXPECT_EQ(plan.files[0].file_name, "01-NOTES.seq");
        EXPECT_TRUE(plan.files[0].data_file);
        EXPECT_EQ(plan.files[0].bytes, notes.body);
        EXPECT_EQ(plan.files[0].check, CheckState::kFits);
    }
}

// A relocatable program is written with the address its header names, and
// the listing says where it loads on its machine: the start of BASIC.
TEST(Extract, RelocatableProgramSaysWhereItLoads) {
    ASSERT_FALSE(toolbox_path().empty());
    const struct {
        const char* label;
        Machine machine;
        uint16_t saved_at;  // the BASIC start of the machine that saved it
        const char* says;
        uint16_t loads_at;
    } cases[] = {
        {"C64", Machine::kC64, kBasicStart, "loads at $0801, the start of BASIC on the C64 (its header names $0801)",
         0x0801},
        {"VIC-20 with 8K", Machine::kVic20, 0x1201,
         "loads at $1001, the start of BASIC on an unexpanded VIC-20 (its header names $1201)", 0x1001},
        {"C16", Machine::kC16, kC16BasicStart,
         "loads at $1001, the start of BASIC on the C16/Plus4 (its header names $1001)", 0x1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TapeProgram program = test_program("HELLO", c.saved_at, 40, 8);
        std::vector<uint8_t> pulses;
        if (c.machine == Machine::kC16) {
            append_c16_program(&pulses, program);
        } else {
            append_rom_program(&pulses, program, c.machine == Machine::kVic20 ? kVic20RomWidths : kC64RomWidths,
                               c.saved_at);
        }
        std::vector<uint8_t> tape;
        write_tap_header(&tape, 1, static_cast<uint32_t>(pulses.size()), static_cast<uint8_t>(c.machine));
        tape.insert(tape.end(), pulses.begin(), pulses.end());
        TempDir dir;
        const std::string tap_path = dir.write("basic.tap", std::string(tape.begin(), tape.end()));
        PlayerProcess tool({"extract", tap_path, dir.file("out")}, toolbox_path());
        const PlayerResult result = tool.wait();
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(read_file(dir.file("out/01-HELLO.prg")), prg_of(program));
        EXPECT_NE(result.out.find(std::string("\n     relocatable program: ") + c.says + "\n"), std::string::npos)
            << result.out;
        PlayerProcess info({"info", "--json", tap_path}, toolbox_path());
        const nlohmann::json files = nlohmann::json::parse(info.wait().out)["files"];
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0]["header_type"], "relocatable program");
        EXPECT_EQ(files[0]["loads_at"], c.loads_at);
        EXPECT_EQ(files[0]["start_address"], c.saved_at);
    }
}

TEST(Extract, NamesAreSafeOnEveryFileSystem) {
    const struct {
        size_t number, digits;
        const char* name;
        size_t part;
        const char* file;
    } cases[] = {
        {1, 2, "HELLO", 1, "01-HELLO.prg"},
        {7, 3, "", 1, "007.prg"},
        {12, 2, "A:B*C?\"<>|\\/ D", 1, "12-A_B_C________D.prg"},
        {3, 2, "NAME..", 1, "03-NAME__.prg"},  // Windows drops trailing dots
        {3, 2, "CHAIN", 2, "03-CHAIN-2.prg"},
        {4, 2, "", 3, "04-3.prg"},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_file_name(c.number, c.digits, c.name, c.part), c.file) << c.name;
}

}  // namespace

// A Super Pavloda chain is one load of sub-blocks a page apart: one .prg of
// its data joined in load order, from the primary's address on.
TEST(Extract, ASuperPavlodaChainIsOnePrg) {
    const std::vector<uint8_t> t1 = test_program("", 0, 1000, 5).body;
    const std::vector<uint8_t> t2 = test_program("", 0, 3 * 256, 6).body;
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_super_pavloda_chain(&tape, kSuperPavlodaT1Widths, 1, 0x0900, t1);
    append_long_count(&tape, kSilenceCycles);
    append_super_pavloda_chain(&tape, kSuperPavlodaT2Widths, 2, 0x4000, t2);
    append_long_count(&tape, kSilenceCycles);
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    CatalogOptions options;
    options.keep_payloads = true;
    const ExtractPlan plan = plan_extract(catalog_tape_bytes(tape.data(), tape.size(), options));

    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0].file_name, "01.prg");
    EXPECT_EQ(plan.files[0].address, 0x0900);
    EXPECT_EQ(plan.files[0].bytes, t1);
    EXPECT_EQ(plan.files[0].check, CheckState::kFits);
    EXPECT_EQ(plan.files[0].family, "Super Pavloda T1");
    EXPECT_EQ(plan.files[1].address, 0x4000);
    EXPECT_EQ(plan.files[1].bytes, t2);
    EXPECT_EQ(plan.files[1].family, "Super Pavloda T2");
}
