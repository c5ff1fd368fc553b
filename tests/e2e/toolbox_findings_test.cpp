// A new user's hour with the toolbox: a bad path among good tapes, output
// written over, a tape looked at while it plays, files that are no tapes,
// huge files, a harmless tail, and the command line's own errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/demo_tape_test.h"
#include "harness/player_process.h"
#include "harness/pty_device.h"
#include "harness/temp_files.h"

namespace {

int lines_of(const std::string& text) {
    int count = 0;
    for (char c : text) count += c == '\n' ? 1 : 0;
    return count;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class FindingsTest : public DemoTapeTest {
protected:
    // What a WAV or FLAC file holding no sound gets: read as a recording,
    // or, by the Windows build (no libsndfile there), where one is read.
    static const char* unreadable_recording() {
        return toolbox_under_launcher() ? ": recordings are read by the Linux and macOS builds"
                                        : ": cannot read it as a recording";
    }

    // The whole tape, from its first byte after the header.
    static PlayerResult play_to_sim(const std::string& tape, const std::vector<std::string>& play_args) {
        return DemoTapeTest::play_to_sim(tape, 20, play_args);
    }

    // Files people take for tapes, each as its first bytes show it.
    std::string wav() const {
        return dir_.write("song.wav", std::string("RIFF\x24\x10\x00\x00WAVEfmt ", 16) + std::string(200, '\x10'));
    }
    std::string t64() const {
        return dir_.write("games.t64", std::string("C64S tape image file") + std::string(300, '\0'));
    }
    // A BASIC program: load address $0801, the first line's link at $080B.
    std::string prg(const std::string& name = "prog.prg") const {
        return dir_.write(name, std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15));
    }
};

// Every readable tape is shown; each bad one is one line; the run fails.
TEST_F(FindingsTest, OneBadPathHidesNoGoodTape) {
    const std::string missing = dir_.file("missing.tap");
    const std::string empty = dir_.write("empty.tap", "");
    const std::string song = wav();
    const struct {
        std::vector<std::string> args;
        const char* shows;  // what the good tape's listing holds
    } cases[] = {
        {{"info"}, "COUNTDOWN"},
        {{"info", "--json"}, "\"name\": \"COUNTDOWN\""},
        {{"info", "--blocks"}, "COUNTDOWN"},
        {{"index"}, "COUNTDOWN"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {missing, demo_, empty, song});
        const PlayerResult run = tool(args);
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_TRUE(has(run.out, c.shows)) << run.out;
        EXPECT_EQ(lines_of(run.err), 3) << run.err;
        EXPECT_TRUE(has(run.err, "cannot read " + missing)) << run.err;
        EXPECT_TRUE(has(run.err, empty + " is too short")) << run.err;
        // A recording is read as one; this one holds no sound to read.
        EXPECT_TRUE(has(run.err, song + unreadable_recording())) << run.err;
        if (args[1] == "--json") {
            EXPECT_EQ(run.out.substr(0, 1), "[") << "several tapes asked: an array";
        }
    }
}

// Nothing is written over an input; an existing file only with --force,
// and index --write points at --merge.
TEST_F(FindingsTest, OutputIsNeverWrittenOverWithoutAWord) {
    const std::string program = prg();
    const std::string tape = dir_.write("old.tap", "an older tape");
    const std::string notes = "0x14 HELLO (my notes)\n";
    const std::string index = dir_.write("demo.idx", notes);
    const std::string odd_tape = dir_.file("odd.idx");  // a tape whose index would be itself
    std::filesystem::copy_file(demo_, odd_tape);
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::string kept;  // the file that must stay as it was ("" when the run may write)
        const char* says;  // on standard error; nullptr: the run succeeds
    } cases[] = {
        {"make over its program", {"make", "-o", program, program}, program, "it is an input"},
        {"make over its program, forced", {"make", "--force", "-o", program, program}, program, "it is an input"},
        {"make over a tape", {"make", "-o", tape, program}, tape, "old.tap exists: --force replaces it"},
        {"make over a tape, forced", {"make", "--force", "-o", tape, program}, "", nullptr},
        {"index over the user's index", {"index", "--write", demo_}, index, "or --merge"},
        {"index over the tape itself", {"index", "--write", "--force", odd_tape}, odd_tape, "it is an input"},
        {"index merged into the user's index", {"index", "--write", "--merge", index, demo_}, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string before = c.kept.empty() ? "" : read_file(c.kept);
        const PlayerResult run = tool(c.args);
        if (c.says == nullptr) {
            EXPECT_EQ(run.exit_status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(lines_of(run.err), 1) << run.err;
        EXPECT_TRUE(has(run.err, c.says)) << run.err;
        EXPECT_EQ(read_file(c.kept), before);
    }
    // The refusal named --merge; after the merge the user's line is still there.
    const PlayerResult refused = tool({"index", "--write", demo_});
    EXPECT_TRUE(has(refused.err, "--merge " + index + " keeps its entries")) << refused.err;
    EXPECT_TRUE(has(read_file(index), "HELLO (my notes)")) << read_file(index);
    EXPECT_TRUE(has(read_file(index), "COUNTDOWN")) << read_file(index);
    EXPECT_EQ(tool({"index", "--write", "--force", demo_}).exit_status, 0);
    EXPECT_FALSE(has(read_file(index), "my notes"));
}

// What a file that is no tape is, in one line, from every command.
TEST_F(FindingsTest, FilesThatAreNoTapesAreNamed) {
    std::string d64(174848, '\0');
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        // Recordings are read as tapes: these hold no sound to read.
        {wav(), unreadable_recording()},
        {dir_.write("song.flac", std::string("fLaC\0\0\0\x22", 8) + std::string(100, '\x01')),
         unreadable_recording()},
        {t64(), "is a T64 archive, not a tape image"},
        {prg(), "is a program file (PRG), not a tape image"},
        {prg("program.bin"), "is a program file (PRG), not a tape image"},
        {dir_.write("disk.d64", d64), "is a D64 disk image, not a tape image"},
        {dir_.write("tapes.zip", std::string("PK\x03\x04", 4) + std::string(100, '\x01')), "is a ZIP archive"},
    };
    for (const auto& c : cases) {
        for (const std::string command : {"info", "index", "extract", "play"}) {
            SCOPED_TRACE(command + " " + c.path);
            std::vector<std::string> args = {command, c.path};
            if (command == "extract") args.push_back(dir_.file("out"));
            if (command == "play") args = {"play", "--port", dir_.file("no-port"), c.path};
            const PlayerResult run = tool(args);
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(lines_of(run.err), 1) << run.err;
            EXPECT_TRUE(has(run.err, c.path + (c.says[0] == ':' ? "" : " ") + c.says)) << run.err;
            EXPECT_FALSE(has(run.err, "--force")) << run.err;
            EXPECT_FALSE(std::filesystem::exists(dir_.file("out"))) << "extract made its folder";
        }
    }
    // A tape whose signature is spoilt is still read, with the warning.
    std::string spoilt = read_file(demo_);
    spoilt.replace(0, 3, "XYZ");
    const PlayerResult info = tool({"info", dir_.write("spoilt.tap", spoilt)});
    EXPECT_EQ(info.exit_status, 1);
    EXPECT_TRUE(has(info.out, "COUNTDOWN")) << info.out;
    EXPECT_TRUE(has(info.err, "does not start with C64-TAPE-RAW")) << info.err;
}

// What the header alone shows is said before a scan of a huge file.
TEST_F(FindingsTest, AHugeFileIsJudgedByItsHeaderAtOnce) {
    const std::string zeros = dir_.file("zeros.tap");
    { std::ofstream(zeros) << std::string(64, '\0'); }
    ASSERT_EQ(truncate(zeros.c_str(), 3LL << 30), 0);  // sparse: no disk taken
    const std::string padded = dir_.file("padded.tap");
    std::filesystem::copy_file(demo_, padded);
    ASSERT_EQ(truncate(padded.c_str(), 2LL << 30), 0);
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {zeros, "is neither C64-TAPE-RAW nor C16-TAPE-RAW"},
        {padded, "the device stops"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto started = std::chrono::steady_clock::now();
        const PlayerResult run = tool({"play", "--port", dir_.file("no-port"), c.path});
        // The scan of 2 GiB takes a quarter of a minute or more.
        EXPECT_LT(seconds_since(started), 5.0);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(lines_of(run.err), 1) << run.err;
        EXPECT_TRUE(has(run.err, c.says)) << run.err;
        EXPECT_TRUE(has(run.err, "--force")) << run.err;
    }
}

// A tail shorter than one of the player's data blocks, holding no block, is
// played with a note; a longer tail, or data missing, is still refused.
TEST_F(FindingsTest, AHarmlessTailIsPlayedWithANote) {
    if (!simulator_usable()) GTEST_SKIP() << "no simulator to play to";
    const std::string demo = read_file(demo_);
    const std::string pulses = demo.substr(20);
    const auto held = static_cast<uint32_t>(pulses.size());
    const struct {
        const char* label;
        std::string tape;
        bool played;
        const char* says;
        uint32_t sent = 0;  // pulse bytes the device takes
    } cases[] = {
        {"4 silent bytes past the end", make_tap(pulses + std::string(4, '\x30'), held), true,
         "4 more): the device stops 4 bytes early: no block lies there", held},
        {"the length field 4 bytes short of the data, the trailer's end cut", make_tap(pulses, held - 4), true,
         "no block lies there", held - 4},
        {"63 bytes past the end", make_tap(pulses + std::string(63, '\x30'), held), true, "no block lies there", held},
        {"64 bytes past the end", make_tap(pulses + std::string(64, '\x30'), held), false, "(--force plays it"},
        {"60 bytes past the end, the end of the last block among them",
         make_tap(pulses.substr(0, held - 40), held - 100), false, "(--force plays it"},
        {"the length field 4 bytes past the data", make_tap(pulses, held + 4), false, "(--force plays it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir_.write("tail.tap", c.tape);
        if (!c.played) {
            const PlayerResult refused = tool({"play", "--port", dir_.file("no-port"), path});
            EXPECT_EQ(refused.exit_status, 1);
            EXPECT_TRUE(has(refused.err, c.says)) << refused.err;
            continue;
        }
        const PlayerResult played = play_to_sim(path, {path});
        EXPECT_EQ(played.exit_status, 0) << played.err;
        EXPECT_TRUE(has(played.err, "tavrel: note: ")) << played.err;
        EXPECT_TRUE(has(played.err, c.says)) << played.err;
        EXPECT_TRUE(has(played.err, "received " + std::to_string(c.sent) + " ")) << played.err;
    }
}

// While tavrel play plays a tape, info and index read it; another player
// is refused, told who holds it.
TEST_F(FindingsTest, ATapeBeingPlayedCanBeLookedAt) {
    if (player_under_launcher()) GTEST_SKIP() << "Windows' sharing is not POSIX's";
    PtyDevice device;
    PlayerProcess play({"play", "--port", device.port_name(), demo_}, toolbox_path());
    // The list is printed once the tape is held; the device never prompts.
    for (int i = 0; i < 100 && !has(play.out_so_far(), "COUNTDOWN"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(has(play.out_so_far(), "COUNTDOWN")) << play.err_so_far();
    for (const std::string command : {"info", "index"}) {
        const PlayerResult read = tool({command, demo_});
        EXPECT_EQ(read.exit_status, 0) << command << ": " << read.err;
        EXPECT_TRUE(has(read.out, "COUNTDOWN")) << command;
    }
    PtyDevice second;
    const PlayerResult again = tool({"play", "--port", second.port_name(), demo_});
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_TRUE(has(again.err, "is tavrel play or tavrel-play playing it?")) << again.err;
    // The classic player keeps its own refusal.
    PlayerProcess classic({second.port_name(), demo_});
    const PlayerResult refused = classic.wait(10000);
    EXPECT_NE(refused.exit_status, 0);
    EXPECT_TRUE(has(refused.err, "Unable to open file " + demo_ + " for read")) << refused.err;
    play.stop(SIGINT);
}

// A first data copy spoilt, its repeat good: info and play say the file
// fits through the repeat.
TEST_F(FindingsTest, AFileThatFitsOnlyThroughItsRepeatSaysSo) {
    const std::string program = dir_.write("a.prg", std::string("\x00\xC0\xA9\x01\x8D\x20\xD0\x60", 8));
    const std::string path = dir_.file("a.tap");
    ASSERT_EQ(tool({"make", "-o", path, program, "SPOILT"}).exit_status, 0);
    const PlayerResult json = tool({"info", "--json", path});
    ASSERT_EQ(json.exit_status, 0) << json.err;
    size_t data = 0;
    const nlohmann::json listing = nlohmann::json::parse(json.out);
    for (const auto& block : listing["files"][0]["blocks"]) {
        if (block["kind"] == "data" && !block["repeat"].get<bool>()) data = block["data_offset"].get<size_t>();
    }
    ASSERT_GT(data, 0u);
    std::string tape = read_file(path);
    // Bit 0 of the second byte: its two pulses swapped, so its parity fails.
    std::swap(tape[data + 20 + 2], tape[data + 20 + 3]);
    dir_.write("a.tap", tape);
    const PlayerResult info = tool({"info", path});
    EXPECT_TRUE(has(info.out, "$C000-$C006 fits")) << info.out;
    EXPECT_TRUE(has(info.out, "note: fits (repeat): a data block's first copy fails its check, its\n"
                              "             repeat fits"))
        << info.out;
    const PlayerResult listed = tool({"info", "--json", path});
    EXPECT_TRUE(has(listed.out, "\"repeat_fits\": true")) << listed.out;
    const PlayerResult play = tool({"play", "--from", "9", "--port", dir_.file("no-port"), path});
    EXPECT_TRUE(has(play.err, "fits (repeat)")) << play.err;
}

// info's lines wrap at words within 80 columns (not a terminal), nothing cut
// where the value is; the version-0 note only where a zero byte is.
TEST_F(FindingsTest, InfoLinesWrapAtWordsWithinEightyColumns) {
    const std::string program = dir_.write("v.prg", std::string("\x01\x10\x0b\x10\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15));
    const std::string vic = dir_.file("vic.tap");
    ASSERT_EQ(tool({"make", "--machine", "vic20", "--video", "ntsc", "-o", vic, program}).exit_status, 0);
    std::string header_says_c64_pal = read_file(vic);
    header_says_c64_pal[13] = 9;  // an unknown platform
    header_says_c64_pal[14] = 0;
    std::string version0 = make_tap(std::string(400, '\x30'));
    version0[12] = 0;
    std::string version0_with_zero = make_tap(std::string(400, '\x30') + std::string("\0\x30\0\0\x30", 5));
    version0_with_zero[12] = 0;
    const struct {
        std::string path;
        std::vector<std::string> shows;  // whole, though across lines
        bool version0_note;
    } cases[] = {
        {dir_.write("vic-as-c64.tap", header_says_c64_pal),
         {"(platform byte 9 is unknown: read as a C64's;", "pilot pulses of 43.0 units",
          "outside the C64's band (44.5-52.0); BASIC start $1001, a VIC-20's)"}, false},
        {dir_.write("v0.tap", version0), {"Version:    0"}, false},
        {dir_.write("v0-zero.tap", version0_with_zero), {"Version:    0"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PlayerResult info = tool({"info", "--blocks", c.path});
        size_t at = 0;
        for (size_t end = info.out.find('\n'); end != std::string::npos; at = end + 1, end = info.out.find('\n', at)) {
            EXPECT_LE(end - at, 80u) << info.out.substr(at, end - at);
        }
        EXPECT_FALSE(has(info.out, "\u2026")) << info.out;
        std::string joined = info.out;  // the wrapped lines joined again
        for (size_t nl = joined.find("\n "); nl != std::string::npos; nl = joined.find("\n ")) {
            const size_t next = joined.find_first_not_of(' ', nl + 1);
            joined.replace(nl, next - nl, " ");
        }
        for (const std::string& part : c.shows) EXPECT_TRUE(has(joined, part)) << part << " in\n" << info.out;
        EXPECT_EQ(has(info.out, "(version 0: a zero byte"), c.version0_note) << info.out;
    }
    // The widths the machine was told from, and each machine's band, for
    // a user to see why.
    const nlohmann::json listing = nlohmann::json::parse(tool({"info", "--json", cases[0].path}).out);
    EXPECT_EQ(listing["machine"], "VIC-20");
    EXPECT_EQ(listing["rom_widths"]["short"], 43.0);
    EXPECT_EQ(listing["rom_widths"]["long"], 83.0);
    EXPECT_EQ(listing["rom_bands"]["C64"], nlohmann::json({44.5, 52.0}));
    EXPECT_EQ(listing["rom_bands"]["VIC-20"], nlohmann::json({39.5, 47.5}));
}

// --machine and --video correct a header that names the wrong machine: an
// NTSC VIC-20 tape whose header says PAL.
TEST_F(FindingsTest, MachineAndVideoCorrectTheHeader) {
    const std::string program = dir_.write("v.prg", std::string("\x01\x10\x0b\x10\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15));
    const std::string ntsc = dir_.file("ntsc.tap");
    ASSERT_EQ(tool({"make", "--machine", "vic20", "--video", "ntsc", "-o", ntsc, program}).exit_status, 0);
    std::string says_pal = read_file(ntsc);
    says_pal[14] = 0;
    const std::string path = dir_.write("says-pal.tap", says_pal);
    const struct {
        std::vector<std::string> options;
        const char* machine;
        const char* note;  // nullptr: none
        const char* total;
    } cases[] = {
        {{}, "VIC-20 PAL, clock 1,108,405 Hz", nullptr, "Tape time:  0:14 "},
        {{"--video", "ntsc"}, "VIC-20 NTSC, clock 1,022,727 Hz", "(as chosen; the header says VIC-20 PAL)",
         "Tape time:  0:15 "},
        {{"--machine", "c64", "--video", "ntsc"}, "C64 NTSC, clock 1,022,727 Hz", "(as chosen;", "Tape time:  0:15 "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        const PlayerResult info = tool(args);
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(info.exit_status, 0) << info.err;
        EXPECT_TRUE(has(info.out, std::string("Machine:    ") + c.machine)) << info.out;
        EXPECT_EQ(has(info.out, "(as chosen;"), c.note != nullptr) << info.out;
        if (c.note != nullptr) {
            EXPECT_TRUE(has(info.out, c.note)) << info.out;
        }
        EXPECT_TRUE(has(info.out, c.total)) << info.out;
    }
    const PlayerResult bad = tool({"info", "--video", "secam", path});
    EXPECT_EQ(bad.exit_status, 1);
    if (!simulator_usable()) return;
    const PlayerResult played = play_to_sim(path, {"--video", "ntsc", path});
    EXPECT_EQ(played.exit_status, 0) << played.err;
    EXPECT_TRUE(has(played.out, "1 file, 0:15 of tape")) << played.out;
}

// Argument errors in the toolbox's words, help as a command, each command's
// help with its own examples.
TEST_F(FindingsTest, TheCommandLineSpeaksTheToolboxsWords) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } errors[] = {
        {{"play", "--from"}, "tavrel: --from needs a value (see tavrel play --help)\n"},
        {{"play", "a.tap", "3", "--from"}, "tavrel: --from needs a value (see tavrel play --help)\n"},
        {{"play", "a.tap", "b", "c"}, "tavrel: unexpected arguments: b c (see tavrel play --help)\n"},
        {{"info"}, "tavrel: TAPE is missing (see tavrel info --help)\n"},
        {{"play", "--from", "1", "--offset", "30", "a.tap"},
         "tavrel: --from and --offset cannot go together (see tavrel play --help)\n"},
        {{"help", "rewind"}, "tavrel: unknown command rewind (see tavrel --help)\n"},
    };
    for (const auto& c : errors) {
        const PlayerResult run = tool(c.args);
        EXPECT_EQ(run.exit_status, 1) << c.says;
        EXPECT_EQ(run.err, c.says);
    }
    const struct {
        std::vector<std::string> args;
        const char* example;  // its own, and no other command's
    } helps[] = {
        {{"help"}, "tavrel ports   "},
        {{"help", "play"}, "tavrel play --from star game.tap"},
        {{"info", "--help"}, "tavrel info --json"},
        {{"make", "--help"}, "tavrel make --demo -o demo.tap"},
        {{"index", "--help"}, "tavrel index --write"},
    };
    for (const auto& c : helps) {
        const PlayerResult run = tool(c.args);
        EXPECT_EQ(run.exit_status, 0) << c.example;
        EXPECT_TRUE(has(run.out, c.example)) << run.out;
        if (c.args.size() > 1) {
            EXPECT_FALSE(has(run.out, "tavrel extract game.tap")) << run.out;
        }
    }
}

// The smaller edges: a device that never answers named as the port, lines
// of an index that cannot be read, a name of blanks, lost help.
TEST_F(FindingsTest, SmallerEdges) {
    // A Linux device's name means nothing to the Windows build.
    if (!toolbox_under_launcher()) {
        const PlayerResult null_port = tool({"play", "--port", "/dev/null", demo_});
        EXPECT_EQ(null_port.exit_status, 1);
        EXPECT_EQ(null_port.err, "tavrel: --port /dev/null is no serial port but a system device (see tavrel ports)\n");
    }

    const std::string notes = dir_.write("notes.idx", "Side A\n0x14 HELLO\n12abc SECRET\n");
    const PlayerResult merged = tool({"index", "--merge", notes, demo_});
    EXPECT_EQ(merged.exit_status, 0) << merged.err;
    EXPECT_EQ(merged.err, "tavrel: warning: " + notes +
                              " line 3: \"12abc SECRET\" is no entry (an offset, a blank, the name): skipped\n");
    EXPECT_TRUE(has(merged.out, "0x14 HELLO\n")) << merged.out;

    const std::string blank = dir_.file("blank.tap");
    ASSERT_EQ(tool({"make", "-o", blank, prg(), "   "}).exit_status, 0);
    const PlayerResult index = tool({"index", blank});
    EXPECT_EQ(index.out, "0x14\n");

    if (!sim_path().empty() && !player_under_launcher()) {
        EXPECT_NE(system((sim_path() + " --help >/dev/full 2>/dev/null").c_str()), 0);
        EXPECT_NE(system((toolbox_path() + " --version >/dev/full 2>/dev/null").c_str()), 0);
    }
    const std::string one_byte = dir_.file("one.tap");
    ASSERT_EQ(tool({"make", "-o", one_byte, dir_.write("rts.prg", std::string("\x00\xC0\x60", 3))}).exit_status, 0);
    const PlayerResult one = tool({"extract", one_byte, dir_.file("files")});
    EXPECT_EQ(one.exit_status, 0) << one.err;
    EXPECT_TRUE(has(one.out, "$C000-$C001  1 byte  ROM loader")) << one.out;
}

}  // namespace
