// The toolbox's tape commands over tapes our encoders write: what index
// and info print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "common/tap_bytes.h"
#include "model/crc32.h"
#include "model/player_tally.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "tape_check.h"
#include "tape_overview.h"
#include "writers/rom/rom_encoder.h"
#include "writers/two_width/turbo_encoder.h"

namespace {

// Builds a path in gtest's temporary folder, with a prefix that keeps these files apart from other
// tests' files; each test deletes its file with std::remove once the commands under test have read
// it.
std::string temp_path(const char* name) {
    return ::testing::TempDir() + "tape_commands_test_" + name;
}

// What index and info print for a boot file and Turbo Tape 64 files.
TEST(CatalogCommands, IndexAndInfoListEveryFile) {
    // The ROM-loader BOOT file lies first on the tape, at 0x14, and the two Turbo Tape 64 files
    // follow it, so pilot_offsets holds three offsets in tape order and [1] and [2] are LEVEL 1
    // and LEVEL 2.
    const MadeTape made = make_turbo_tape({test_program("LEVEL 1", 0x2000, 100, 1), test_program("LEVEL 2", 0x3000, 100, 2)},
                                          {test_program("BOOT", 0x0801, 50, 3)});
    ASSERT_EQ(made.pilot_offsets.size(), 3u);
    const std::string path = temp_path("commands.tap");
    ASSERT_TRUE(write_whole_file(path.c_str(), made.bytes));
    // run_index takes argc/argv like a main, so the path is copied into a writable buffer that
    // ends in NUL; argv holds only the tape path, with no program name before it, and argc is 1.
    std::vector<char> arg(path.begin(), path.end());
    arg.push_back('\0');
    char* argv[] = {arg.data()};

    testing::internal::CaptureStdout();
    EXPECT_EQ(run_index(1, argv), 0);
    const std::string index = testing::internal::GetCapturedStdout();
    // The index gives one line per file: the pilot's offset in hex, then the name. BOOT sits at
    // 0x14 (20), just past the 20-byte TAP header, so its offset can be written as a literal.
    char expected[200];
    snprintf(expected, sizeof expected, "0x14 BOOT\n0x%zx LEVEL 1\n0x%zx LEVEL 2\n", made.pilot_offsets[1],
             made.pilot_offsets[2]);
    EXPECT_EQ(index, expected);

    InfoRequest request;
    request.tapes = {path};
    request.wide = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_info(request), 0);
    const std::string info = testing::internal::GetCapturedStdout();
    std::remove(path.c_str());
    EXPECT_NE(info.find("Files:      3\n"), std::string::npos) << info;
    // Takes the row of file 2, which starts after a newline with "   2  ", and 120 characters from
    // there, enough for the whole wide row.
    const std::string line2 = info.substr(info.find("\n   2  "), 120);
    // 0x2000 plus the 100-byte body gives an end of $2064, and the file plays from 0:20 to 0:22.
    for (const char* part : {"Turbo Tape 64", "LEVEL 1", "$2000-$2064", " fits ", " 0:20-0:22"}) {
        EXPECT_NE(line2.find(part), std::string::npos) << part << " in " << line2;
    }
    // The wide listing has the normal one's words and heading.
    EXPECT_NE(info.find("   #  offset     format             name "), std::string::npos) << info;
    EXPECT_NE(info.find("   1  0x14       ROM loader         BOOT"), std::string::npos) << info;
    // Every file here is checked by its loader, so the listing never says that a file went
    // unchecked.
    EXPECT_EQ(info.find("not checked"), std::string::npos) << info;
}

// The exit status and both captured streams of one run_info call, so tests can check warnings
// apart from the listing.
struct InfoRun {
    int status;
    std::string out;
    std::string err;
};

// Both streams are captured for the whole call, then read back: stdout first, then stderr inside
// the return braces.
InfoRun info_of(const InfoRequest& request) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run_info(request);
    std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
}

// CRC-32 from a start value of 0, as eight lowercase hex digits, which is the form info prints in
// its crc32 fields; 16 characters hold the 8 digits and the NUL.
std::string crc_hex(const std::vector<uint8_t>& bytes) {
    char text[16];
    snprintf(text, sizeof text, "%08x", crc32_update(0, bytes.data(), bytes.size()));
    return text;
}

// --json, parsed back: the tape's fields, and each file's and block's, on a
// ROM file followed by a Turbo Tape 64 file.
TEST(InfoJson, EveryFieldOfARomAndATurboTapeFile) {
    const TapeProgram boot = test_program("BOOT", 0x0801, 50, 3);
    const TapeProgram level = test_program("LEVEL 1", 0x2000, 100, 1);
    const MadeTape made = make_turbo_tape({level}, {boot});
    const std::string path = temp_path("json.tap");
    ASSERT_TRUE(write_whole_file(path.c_str(), made.bytes));
    InfoRequest request;
    request.tapes = {path};
    request.json = true;
    const InfoRun run = info_of(request);
    // The catalog is built straight from the same bytes, so cycle counts and block offsets can be
    // compared with the JSON exactly rather than recomputed.
    const TapeCatalog catalog = catalog_tape_bytes(made.bytes.data(), made.bytes.size());
    std::remove(path.c_str());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json tape = nlohmann::json::parse(run.out);

    EXPECT_EQ(tape["tape"], path);
    EXPECT_EQ(tape["tap_version"], 1);
    EXPECT_EQ(tape["platform"], "C64");
    EXPECT_EQ(tape["video"], "PAL");
    // The PAL clock in Hz; every seconds value below is cycles divided by this number.
    EXPECT_EQ(tape["clock_hz"], 985248);
    EXPECT_EQ(tape["size"], made.bytes.size());
    // The header's length field counts the bytes after the 20-byte header, so it is the file size
    // minus kTapHeaderBytes.
    EXPECT_EQ(tape["length_field"], made.bytes.size() - kTapHeaderBytes);
    EXPECT_EQ(tape["total_cycles"], catalog.total_cycles);
    // The tolerance of 0.005 s allows for rounding of the printed seconds.
    EXPECT_NEAR(tape["total_seconds"].get<double>(), static_cast<double>(catalog.total_cycles) / 985248, 0.005);
    EXPECT_EQ(tape["problems"], nlohmann::json::array());
    ASSERT_EQ(tape["files"].size(), 2u);

    const nlohmann::json& rom = tape["files"][0];
    EXPECT_EQ(rom["number"], 1);
    EXPECT_EQ(rom["offset"], 20);
    EXPECT_EQ(rom["format"], "ROM loader");
    EXPECT_EQ(rom["name"], "BOOT");
    EXPECT_EQ(rom["start_address"], 0x0801);
    EXPECT_EQ(rom["end_address"], 0x0801 + 50);
    EXPECT_EQ(rom["check"], "fits");
    EXPECT_EQ(rom["start_seconds"], 0.0);
    EXPECT_NEAR(rom["end_seconds"].get<double>(), static_cast<double>(catalog.entries[0].end_cycles) / 985248, 0.005);
    // A ROM file gives four blocks: a header, its repeat, the data, and its repeat, so repeat is
    // true for odd i.
    ASSERT_EQ(rom["blocks"].size(), 4u);
    const char* rom_kinds[] = {"header", "header", "data", "data"};
    const std::string header_crc = crc_hex(header_block(boot));
    for (size_t i = 0; i < 4; ++i) {
        const nlohmann::json& b = rom["blocks"][i];
        const TapeBlock& expected = catalog.entries[0].blocks[i];
        EXPECT_EQ(b["kind"], rom_kinds[i]) << i;
        EXPECT_EQ(b["repeat"], i % 2 == 1) << i;
        EXPECT_EQ(b["offset"], expected.offset) << i;
        EXPECT_EQ(b["data_offset"], expected.data_offset) << i;
        EXPECT_EQ(b["end_offset"], expected.end_offset) << i;
        // Both header copies load at $033C with 192 bytes, and both data copies load at $0801 with
        // the 50-byte body; each copy's CRC must match the bytes it carries.
        EXPECT_EQ(b["start_address"], i < 2 ? 0x033C : 0x0801) << i;
        EXPECT_EQ(b["size"], i < 2 ? 192 : 50) << i;
        EXPECT_EQ(b["check"], "fits") << i;
        EXPECT_EQ(b["crc32"], i < 2 ? header_crc : crc_hex(boot.body)) << i;
    }
    // The file's first block begins right after the TAP header, at offset 20.
    EXPECT_EQ(rom["blocks"][0]["offset"], 20);

    const nlohmann::json& turbo = tape["files"][1];
    EXPECT_EQ(turbo["number"], 2);
    EXPECT_EQ(turbo["offset"], made.pilot_offsets[1]);
    EXPECT_EQ(turbo["format"], "Turbo Tape 64");
    EXPECT_EQ(turbo["name"], "LEVEL 1");
    EXPECT_EQ(turbo["start_address"], 0x2000);
    EXPECT_EQ(turbo["end_address"], 0x2000 + 100);
    EXPECT_EQ(turbo["check"], "fits");
    // The turbo file follows the ROM file on the tape, so it must start after the ROM file ends.
    EXPECT_GT(turbo["start_seconds"].get<double>(), rom["end_seconds"].get<double>());
    ASSERT_EQ(turbo["blocks"].size(), 2u);
    const nlohmann::json& header = turbo["blocks"][0];
    const nlohmann::json& data = turbo["blocks"][1];
    const std::vector<uint8_t> turbo_header = turbo_header_block(level, kTurboProgramType);
    EXPECT_EQ(header["kind"], "header");
    EXPECT_EQ(header["offset"], made.pilot_offsets[1]);
    // The turbo header has no load address and no check. Its CRC covers the block that
    // turbo_header_block builds, less that block's first byte.
    EXPECT_EQ(header["start_address"], nullptr);
    EXPECT_EQ(header["size"], 192);
    EXPECT_EQ(header["check"], "none");
    EXPECT_EQ(header["crc32"], crc_hex(std::vector<uint8_t>(turbo_header.begin() + 1, turbo_header.end())));
    EXPECT_EQ(data["kind"], "data");
    EXPECT_EQ(data["repeat"], false);
    EXPECT_EQ(data["start_address"], 0x2000);
    EXPECT_EQ(data["size"], 100);
    EXPECT_EQ(data["check"], "fits");
    EXPECT_EQ(data["crc32"], crc_hex(level.body));
    // The data block begins kTurboTrailerBytes bytes after the header ends, and the test counts
    // each byte as 8 TAP bytes. By the same rule, the data ends (1 + 100 + 1) × 8 = 816 TAP bytes
    // after its data_offset.
    EXPECT_EQ(data["offset"].get<size_t>(), header["end_offset"].get<size_t>() + kTurboTrailerBytes * 8);
    EXPECT_EQ(data["end_offset"].get<size_t>(), data["data_offset"].get<size_t>() + (1 + 100 + 1) * 8);
}

// An unnamed file's name and addresses are null in the JSON; its blocks
// have no CRC when they carry no payload.
TEST(InfoJson, UnnamedFileHasNulls) {
    // The tape is built by hand. Its header is written first with a length of 0, because the
    // length is known only once everything is appended.
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    // A two-width family with widths 0x30 and 0x50, least significant bit first, pilot byte 0x00
    // and a single sync byte 0xFF; the test expects the catalog to name no loader for it, only
    // "unknown turbo".
    TwoWidthFamily other;
    other.zero_pulse = 0x30;
    other.one_pulse = 0x50;
    other.msb_first = false;
    other.pilot_byte = 0x00;
    other.sync[0] = 0xFF;
    other.sync_length = 1;
    const std::vector<uint8_t> data(300, 0x5A);
    append_two_width_block(&tape, other, 400, data.data(), data.size());
    append_long_count(&tape, kSilenceCycles);
    // The header is rewritten now that the data's length is known: the tape's size less the
    // 20-byte header.
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    const std::string path = temp_path("unnamed.tap");
    ASSERT_TRUE(write_whole_file(path.c_str(), tape));
    InfoRequest request;
    request.tapes = {path};
    request.json = true;
    const InfoRun run = info_of(request);
    std::remove(path.c_str());
    const nlohmann::json parsed = nlohmann::json::parse(run.out);
    ASSERT_EQ(parsed["files"].size(), 1u);
    const nlohmann::json& file = parsed["files"][0];
    EXPECT_EQ(file["format"], "unknown turbo");
    EXPECT_EQ(file["name"], nullptr);
    EXPECT_EQ(file["start_address"], nullptr);
    EXPECT_EQ(file["end_address"], nullptr);
    EXPECT_EQ(file["check"], "none");
    ASSERT_EQ(file["blocks"].size(), 1u);
    // The block has no payload kept, so its kind is the plain "block" and its crc32 is null.
    EXPECT_EQ(file["blocks"][0]["kind"], "block");
    EXPECT_EQ(file["blocks"][0]["crc32"], nullptr);
}

// For people: every line within 80 columns (names cut with an ellipsis),
// the blocks under their file, a heading per tape; --wide in full.
TEST(InfoText, FitsEightyColumnsAndListsBlocks) {
    const MadeTape made = make_turbo_tape({test_program("LEVEL 1", 0x2000, 100, 1)}, {test_program("BOOT", 0x0801, 50, 3)});
    // The name is long so that the "File:" heading runs past 80 columns, which the width check
    // below skips.
    const std::string path = temp_path("text_with_a_long_name_for_its_heading.tap");
    ASSERT_TRUE(write_whole_file(path.c_str(), made.bytes));
    InfoRequest request;
    // The same tape is given twice, to check that each tape gets its own heading and that a blank
    // line separates them.
    request.tapes = {path, path};
    request.blocks = true;
    const InfoRun run = info_of(request);
    // The second run keeps blocks on and adds wide, so the two outputs differ only in the wide
    // columns.
    request.wide = true;
    const InfoRun wide = info_of(request);
    std::remove(path.c_str());
    ASSERT_EQ(run.status, 0) << run.err;
    size_t lines = 0;
    size_t start = 0;
    // Walks the output line by line, each line ending at '\n'; text after the last newline is not
    // checked.
    for (size_t end = run.out.find('\n'); end != std::string::npos; start = end + 1, end = run.out.find('\n', start)) {
        const std::string line = run.out.substr(start, end - start);
        if (line.rfind("File:", 0) == 0) continue;  // the path as typed, however long
        EXPECT_LE(line.size(), 80u) << line;
        ++lines;
    }
    // Over 20 lines checked shows that the loop really saw the listing, not an empty output.
    EXPECT_GT(lines, 20u);
    // Both tapes, each under its heading, each with 3 + 2 block lines.
    EXPECT_EQ(run.out.find("File:       " + path), 0u);
    // The second tape's heading is preceded by a blank line, and the first heading starts the
    // output at position 0.
    EXPECT_NE(run.out.find("\n\nFile:       " + path), std::string::npos);
    const std::string first = run.out.substr(0, run.out.find("\n\nFile:"));
    // The narrow row puts the number in three columns and the offset in a shorter field than the
    // wide row, which is checked at the end.
    EXPECT_NE(first.find("  1 0x14     ROM loader         BOOT"), std::string::npos) << first;
    EXPECT_NE(first.find("\n       header           0x14 "), std::string::npos) << first;
    EXPECT_NE(first.find("\n       data repeat      "), std::string::npos) << first;
    EXPECT_NE(first.find(crc_hex(test_program("LEVEL 1", 0x2000, 100, 1).body)), std::string::npos) << first;
    EXPECT_NE(wide.out.find("   1  0x14       ROM loader         BOOT"), std::string::npos) << wide.out;
}

// A file without the signature is listed all the same, with a warning and
// exit status 1; a tape that cannot be read among several makes it 1 too.
TEST(InfoText, ExitStatus) {
    // A ROM-only tape; changing its first byte breaks the C64-TAPE-RAW signature but leaves the
    // pulses readable.
    const MadeTape made = make_tape({test_program("PROG", 0x0801, 50, 3)});
    std::vector<uint8_t> unsigned_tape = made.bytes;
    unsigned_tape[0] = 'X';
    const std::string good = temp_path("good.tap");
    const std::string bad = temp_path("unsigned.tap");
    ASSERT_TRUE(write_whole_file(good.c_str(), made.bytes));
    ASSERT_TRUE(write_whole_file(bad.c_str(), unsigned_tape));
    // Each case gives the tapes, whether JSON is asked for, the exit status, and a text stderr
    // must contain, where nullptr means stderr must be empty.
    const struct {
        std::vector<std::string> tapes;
        bool json;
        int status;
        const char* warning;
    } cases[] = {
        {{good}, false, 0, nullptr},
        {{bad}, false, 1, "does not start with C64-TAPE-RAW"},
        {{bad}, true, 1, "does not start with C64-TAPE-RAW"},
        {{good, temp_path("missing.tap")}, false, 1, "cannot read"},
    };
    for (const auto& c : cases) {
        InfoRequest request;
        request.tapes = c.tapes;
        request.json = c.json;
        const InfoRun run = info_of(request);
        EXPECT_EQ(run.status, c.status) << c.tapes[0];
        // PROG is listed in every case: the unsigned tape is still read, and the missing second
        // tape does not hide the good first one.
        EXPECT_NE(run.out.find("PROG"), std::string::npos) << run.out;
        if (c.warning != nullptr) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

// Every count the tape commands print takes its noun in the singular for
// one: a tape of one pulse, of one long count of one cycle, a length field
// one byte short, a file of one byte.
TEST(Counts, OneIsSingular) {
    // Pulse 0x30 lasts 0x30 × 8 = 384 cycles. The long count "\0\x01\0\0" is a zero byte and then
    // a three-byte count, 1 cycle, as its expected text says. make_tap's second argument sets the
    // length field to 1 while two pulse bytes follow. "C" is a one-byte file, shorter than the
    // 20-byte header.
    const struct {
        const char* label;
        std::string file;
        std::vector<std::string> says;
    } cases[] = {
        {"one one-byte pulse", make_tap("\x30"),
         {"Length:     1 byte in the header field, 1 in the file\n", "Pulses:     1 one-byte pulse, 0 long counts\n",
          "Tape time:  0:00 (384 cycles)\n"}},
        {"one long count of one cycle", make_tap(std::string("\0\x01\0\0", 4)),
         {"Length:     4 bytes in the header field, 4 in the file\n", "Pulses:     0 one-byte pulses, 1 long count\n",
          "Tape time:  0:00 (1 cycle)\n"}},
        {"length field one byte short", make_tap("\x30\x30", 1),
         {"tavrel: warning: " + temp_path("counts.tap") + ": the header's length field says 1 byte, the file holds 2 (1 more)",
          "the header's length field says 1 byte, the file holds 2 (1 more): the device stops 1 byte early"}},
        {"a file of one byte", "C", {"is too short for a TAP file (1 byte; the header alone takes 20)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> bytes(c.file.begin(), c.file.end());
        const std::string path = temp_path("counts.tap");
        ASSERT_TRUE(write_whole_file(path.c_str(), bytes));
        InfoRequest request;
        request.tapes = {path};
        const InfoRun run = info_of(request);
        std::remove(path.c_str());
        // What play refuses a tape with, when the length field is wrong.
        const std::string refusal =
            bytes.size() >= kTapHeaderBytes ? tape_length_problem(catalog_tape_bytes(bytes.data(), bytes.size())) : "";
        // Each expected phrase may appear on stdout, on stderr or in play's refusal, so all three
        // are searched as one string.
        const std::string said = run.out + run.err + refusal;
        for (const std::string& text : c.says) EXPECT_NE(said.find(text), std::string::npos) << text << " in\n" << said;
    }
}

// A tape longer than 72 minutes: no time wraps, in the catalog, in info and
// in play's list of files.
// A length field short of the data: the files whose pilots begin at its
// end or later never reach the device, and play's refusal names them.
TEST(TapeLength, NamesTheFilesPastTheLengthFieldsEnd) {
    // Two ROM files. The length field is cut at the second file's pilot, or one byte after it, to
    // find where the refusal stops naming the file.
    const MadeTape made = make_tape({test_program("FIRST", 0x0801, 50, 1), test_program("SECOND", 0x0801, 50, 2)});
    const struct {
        const char* label;
        size_t end;  // where the length field says the data ends
        bool second_named;
    } cases[] = {
        {"ending just where the second file's pilot begins", made.pilot_offsets[1], true},
        {"ending one pulse into its pilot", made.pilot_offsets[1] + 1, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> tape = made.bytes;
        // The case's end is an absolute offset in the file, so subtracting the 20 header bytes
        // gives the length field's value.
        write_tap_header(&tape, 1, static_cast<uint32_t>(c.end - kTapHeaderBytes));
        const std::string problem = tape_length_problem(catalog_tape_bytes(tape.data(), tape.size()));
        EXPECT_NE(problem.find("the device stops"), std::string::npos) << c.label << ": " << problem;
        EXPECT_EQ(problem.find("never gets file 2 (SECOND)") != std::string::npos, c.second_named)
            << c.label << ": " << problem;
        // The first file lies wholly before the cut in both cases, so it must never be named.
        EXPECT_EQ(problem.find("file 1"), std::string::npos) << c.label << ": " << problem;
    }
}

// 75 minutes is 75 × 60 × 985248 = 4,433,616,000 cycles, past 2^32 (4,294,967,296), so any 32-bit
// cycle count would wrap before the late file.
TEST(LongTape, TimesDoNotWrapAfter72Minutes) {
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_rom_program(&tape, test_program("FIRST", 0x0801, 50, 1));
    // 75 minutes of silence in long counts.
    const uint64_t silence = 75ull * 60 * 985248;
    for (uint64_t left = silence; left > 0;) {
        // Each long count holds at most 0xFFFFFF = 16,777,215 cycles, so the silence takes 265
        // counts: 264 full ones and a last one of 4,431,240.
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(left, 0xFFFFFF));
        append_long_count(&tape, count);
        left -= count;
    }
    const size_t second = tape.size();
    append_turbo_tape_file(&tape, test_program("LATE", 0x2000, 100, 2));
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));

    const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
    ASSERT_EQ(catalog.entries.size(), 2u);
    const CatalogEntry& late = catalog.entries[1];
    EXPECT_EQ(late.pilot_offset, second);
    // The catalog's start time must agree with the player's own tally over the bytes before the
    // late file.
    EXPECT_EQ(late.start_cycles, tally_as_player(tape.data(), second).total_cycles);
    EXPECT_GT(late.start_cycles, uint64_t{1} << 32);
    EXPECT_GT(late.end_cycles, late.start_cycles);
    EXPECT_GT(catalog.total_cycles, late.end_cycles - 1);
    // Times past an hour stay in minutes, so the late file starts at "75:" rather than wrapping or
    // rolling over into hours.
    EXPECT_EQ(format_tape_time(late.start_cycles, catalog.machine.clock_hz).substr(0, 3), "75:");

    const std::string path = temp_path("long.tap");
    ASSERT_TRUE(write_whole_file(path.c_str(), tape));
    InfoRequest request;
    request.tapes = {path};
    const InfoRun text = info_of(request);
    request.json = true;
    const InfoRun json = info_of(request);
    std::remove(path.c_str());
    EXPECT_NE(text.out.find("Tape time:  75:"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" 75:"), std::string::npos) << text.out;
    const nlohmann::json parsed = nlohmann::json::parse(json.out);
    EXPECT_GT(parsed["files"][1]["start_seconds"].get<double>(), 75 * 60.0);
    EXPECT_EQ(parsed["total_cycles"], catalog.total_cycles);
    EXPECT_NE(file_table(catalog, 1).find("75:"), std::string::npos) << file_table(catalog, 1);
}

// Noise of no loader's kind, `seconds` long: random widths in one broad band.
struct Noise {
    size_t offset = 0, end_offset = 0;
    uint64_t pulses = 0;
};
// A fixed seed makes the noise the same on every run. Each pulse is 0x20 to 0x7F, which is 256 to
// 1016 cycles. The loop stops once the total reaches the length asked for, so it may overshoot by
// part of one pulse.
Noise append_noise(std::vector<uint8_t>* tape, double seconds, unsigned seed) {
    std::mt19937 rng(seed);
    Noise noise{tape->size(), 0, 0};
    const auto length = static_cast<uint64_t>(seconds * kC64PalClock);
    for (uint64_t cycles = 0; cycles < length; ++noise.pulses) {
        const uint8_t pulse = static_cast<uint8_t>(0x20 + rng() % 0x60);
        tape->push_back(pulse);
        cycles += 8u * pulse;
    }
    noise.end_offset = tape->size();
    return noise;
}

// Pulses no reader understood, half a second or more, are listed between
// the files where they lie, and given in --json; shorter ones are not, and
// a tape read whole says so.
TEST(InfoUnread, StretchesOfNoiseBetweenTheFiles) {
    // Tape layout: BOOT, silence, 2 s of noise, silence, LEVEL 1, silence, 0.3 s of noise,
    // silence, 1.5 s of noise. Only the 2 s and 1.5 s stretches should be listed, 3.5 s in all.
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_rom_program(&tape, test_program("BOOT", 0x0801, 50, 3));
    append_long_count(&tape, kSilenceCycles);
    const Noise first = append_noise(&tape, 2.0, 1);
    append_long_count(&tape, kSilenceCycles);
    const size_t level = tape.size();
    append_turbo_tape_file(&tape, test_program("LEVEL 1", 0x2000, 300, 1));
    append_long_count(&tape, kSilenceCycles);
    append_noise(&tape, 0.3, 2);  // too short to list
    append_long_count(&tape, kSilenceCycles);
    const Noise last = append_noise(&tape, 1.5, 3);
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    const std::string path = temp_path("unread.tap");
    ASSERT_TRUE(write_whole_file(path.c_str(), tape));
    // A tape with nothing unread, so that both the text and the JSON report no stretches.
    const MadeTape clean = make_turbo_tape({test_program("LEVEL 1", 0x2000, 300, 1)});
    const std::string clean_path = temp_path("read_whole.tap");
    ASSERT_TRUE(write_whole_file(clean_path.c_str(), clean.bytes));

    InfoRequest request;
    request.tapes = {path};
    const InfoRun text = info_of(request);
    request.json = true;
    const InfoRun json = info_of(request);
    request.tapes = {clean_path};
    const InfoRun clean_json = info_of(request);
    request.json = false;
    const InfoRun clean_text = info_of(request);
    std::remove(path.c_str());
    std::remove(clean_path.c_str());

    // In tape order, in the files' columns, within 80 columns.
    EXPECT_NE(text.out.find("Unread:     2 stretches, 3.5 s of pulses no reader understood"), std::string::npos)
        << text.out;
    const std::string list = text.out.substr(text.out.find("  1 0x14 "));
    // Unread rows leave the number column blank (four spaces) and put their offset in the offset
    // column.
    const size_t at_first = list.find("\n    " + hex_offset(first.offset) + " ");
    const size_t at_level = list.find("\n  2 " + hex_offset(level) + " ");
    const size_t at_last = list.find("\n    " + hex_offset(last.offset) + " ");
    ASSERT_NE(at_first, std::string::npos) << list;
    ASSERT_NE(at_level, std::string::npos) << list;
    ASSERT_NE(at_last, std::string::npos) << list;
    EXPECT_LT(at_first, at_level);
    EXPECT_LT(at_level, at_last);
    const std::string line = list.substr(at_first + 1, list.find('\n', at_first + 1) - at_first - 1);
    EXPECT_NE(line.find(" unread "), std::string::npos) << line;
    EXPECT_NE(line.find(std::to_string(first.pulses) + " pulses"), std::string::npos) << line;
    EXPECT_LE(line.size(), 80u) << line;
    // Four lines in all, from file 1 on: BOOT, the 2 s stretch, LEVEL 1, and the 1.5 s stretch;
    // the 0.3 s noise adds no line.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4) << list;

    const nlohmann::json parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed["unread"].size(), 2u) << json.out;
    for (size_t i = 0; i < 2; ++i) {
        const Noise& noise = i == 0 ? first : last;
        const nlohmann::json& stretch = parsed["unread"][i];
        EXPECT_EQ(stretch["offset"], noise.offset);
        EXPECT_EQ(stretch["end_offset"], noise.end_offset);
        EXPECT_EQ(stretch["pulses"], noise.pulses);
        const double seconds = stretch["end_seconds"].get<double>() - stretch["start_seconds"].get<double>();
        // A tolerance of 0.02 s covers the last pulse's overshoot, at most 1016 cycles or about 1
        // ms, and rounding.
        EXPECT_NEAR(seconds, i == 0 ? 2.0 : 1.5, 0.02);
    }
    // Between the files it lies, and the last one ends the tape.
    EXPECT_LE(parsed["files"][0]["end_seconds"].get<double>(), parsed["unread"][0]["start_seconds"].get<double>());
    EXPECT_LE(parsed["unread"][0]["end_seconds"].get<double>(), parsed["files"][1]["start_seconds"].get<double>());
    // Nothing follows the last stretch, so it ends where the tape's total time ends.
    EXPECT_NEAR(parsed["unread"][1]["end_seconds"].get<double>(), parsed["total_seconds"].get<double>(), 0.01);

    EXPECT_EQ(nlohmann::json::parse(clean_json.out)["unread"], nlohmann::json::array());
    EXPECT_NE(clean_text.out.find("\nUnread:     none\n"), std::string::npos) << clean_text.out;
}

}  // namespace
