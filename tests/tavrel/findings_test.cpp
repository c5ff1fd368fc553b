// The toolbox's parts behind a new user's findings: lines wrapped at words,
// names chosen without their control codes, the index's numbering named,
// and the length field's disagreement among JSON's problems.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "start_choice.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "text_wrap.h"

namespace {

// Each case gives text, width and continuation indent with the exact output expected; every output
// line ends in a newline, and a word wider than the room, like the 22-character path at width 10,
// gets a line of its own uncut.
TEST(WrapText, BreaksAtWordsAndCutsNothing) {
    const struct {
        const char* label;
        std::string text;
        size_t width;
        std::string indent;
        std::string wrapped;
    } cases[] = {
        {"fits", "one two three", 20, "", "one two three\n"},
        {"exactly the width", "one two three", 13, "", "one two three\n"},
        {"one past", "one two three", 12, "", "one two\nthree\n"},
        {"indent counts in the width", "aaaa bbbb cccc", 10, "  ", "aaaa bbbb\n  cccc\n"},
        {"a word longer than the room stands whole", "at /a/very/long/path/name here", 10, "",
         "at\n/a/very/long/path/name\nhere\n"},
        {"the line's own lead is kept", "    (note: a b c)", 12, "     ", "    (note: a\n     b c)\n"},
        {"its own line ends are kept", "one two\nthree four", 8, "", "one two\nthree\nfour\n"},
        {"characters, not bytes", "\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9", 7, "", "\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\n"},
    };
    // The last case fits only if width counts characters: the two words of é are 7 characters but
    // 14 UTF-8 bytes, so they stay on one line at width 7.
    for (const auto& c : cases) EXPECT_EQ(wrap_text(c.text, c.width, c.indent), c.wrapped) << c.label;
}

// Builds an entry whose name and description are the same text, with its pilot at `offset`; other
// fields keep their defaults.
CatalogEntry named(const char* name, size_t offset) {
    CatalogEntry entry;
    entry.name = name;
    entry.description = name;
    entry.pilot_offset = offset;
    return entry;
}

// A name shown with '?' for a control code is chosen as typed without it.
TEST(StartChoice, ControlCodesAreNotTypedAndTheIndexIsNamed) {
    TapeCatalog catalog;
    catalog.file_size = 10000;
    // "?STAR HAWX" and "WHAT?" carry the '?' shown for a control code, so "star" is a prefix of
    // both file 1 and file 3 and is refused, while "star h" picks file 1 alone; "1942" reaches
    // index 3 by its name.
    catalog.entries = {named("?STAR HAWX", 20), named("WHAT?", 2000), named("STARGATE", 4000), named("1942", 6000)};
    const struct {
        const char* from;
        // File is a zero-based index, while the messages number files from 1.
        int file;  // kNoFile: refused
        const char* says;
    } cases[] = {
        {"star h", 0, ""},
        {"STAR HAWX", 0, ""},
        {"?star", 0, ""},
        {"what", 1, ""},
        {"what?", 1, ""},
        {"star", kNoFile, "could be any of 2 files (1 ?STAR HAWX, 3 STARGATE)"},
        {"1942", 3, ""},
        {"9", kNoFile, "there is no file 9: the tape holds 4 (numbered from 1)"},
    };
    for (const auto& c : cases) {
        const StartChoice start = choose_start(catalog, c.from, "");
        // A refused choice compares as kNoFile whatever its file field holds; an empty `says` is
        // found at position 0 in any error, even an empty one.
        EXPECT_EQ(start.ok ? start.file : kNoFile, c.file) << c.from << ": " << start.error;
        EXPECT_NE(start.error.find(c.says), std::string::npos) << c.from << ": " << start.error;
    }
    // With these extra arguments, the out-of-range message names the index file and its count
    // instead of the tape.
    const StartChoice listed = choose_start(catalog, "7", "", true, "duel.idx");
    EXPECT_FALSE(listed.ok);
    EXPECT_NE(listed.error.find("there is no file 7: the index duel.idx lists 4"), std::string::npos)
        << listed.error;
}

// The length field's disagreement is among JSON's problems, as the docs say.
TEST(InfoJson, TheLengthFieldsDisagreementIsAProblem) {
    const MadeTape made = make_tape({test_program("PROG", 0x0801, 50, 3)});
    std::vector<uint8_t> bytes = made.bytes;
    // The length field now claims 100 bytes fewer than the pulse data really holds, which should
    // be the tape's only problem.
    write_tap_header(&bytes, 1, static_cast<uint32_t>(bytes.size() - kTapHeaderBytes - 100));
    const std::string path = ::testing::TempDir() + "findings_test_length.tap";
    ASSERT_TRUE(write_whole_file(path.c_str(), bytes));
    InfoRequest request;
    request.tapes = {path};
    request.json = true;
    // JSON is read from stdout, and the same finding is also expected as text on stderr.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_info(request);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Removed before the assertions, so a failing ASSERT, which returns early, leaves no file
    // behind.
    std::remove(path.c_str());
    const nlohmann::json tape = nlohmann::json::parse(out);
    ASSERT_EQ(tape["problems"].size(), 1u) << out;
    const std::string problem = tape["problems"][0];
    EXPECT_NE(problem.find("(100 more): the device stops 100 bytes early"), std::string::npos) << problem;
    EXPECT_NE(err.find("the device stops 100 bytes early"), std::string::npos) << err;
}

}  // namespace
