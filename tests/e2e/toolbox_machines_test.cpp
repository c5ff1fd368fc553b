// Tapes of other machines and odd headers through the toolbox as a
// program: what info says, what play does with and without --force, the
// play list and status line at the machine's clock, and the classic
// player's time line unchanged on every one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/classic_run.h"
#include "common/tap_bytes.h"
#include "harness/player_process.h"
#include "harness/pty_device.h"
#include "harness/temp_files.h"

namespace {

PlayerResult tool(const std::vector<std::string>& args) {
    PlayerProcess process(args, toolbox_path());
    return process.wait(60000);
}

bool simulator_usable() { return !sim_path().empty() && !player_under_launcher(); }

// The classic player counts at the C64 PAL clock, whatever the tape.
void expect_classic_time_unchanged(const std::string& path, const std::string& info_out) {
    const size_t size = read_file(path).size();
    const PlayerResult played = play_whole(path, size);
    EXPECT_EQ(played.exit_status, 0) << path << "\n" << played.err;
    EXPECT_EQ(last_time_line(played.out), minutes_seconds(info_cycles(info_out), 985248)) << path;
}

class MachinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (toolbox_path().empty()) GTEST_SKIP() << "the toolbox is not built";
        // A BASIC program of 3,000 bytes at the VIC-20's and the C64's start.
        std::string body(3000, '\0');
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13);
        vic_prg_ = dir_.write("vic.prg", std::string("\x01\x10", 2) + body);
        c64_prg_ = dir_.write("c64.prg", std::string("\x01\x08", 2) + body);
    }

    TempDir dir_;
    std::string vic_prg_, c64_prg_;
};

// What make writes for each machine and video standard: info says the
// machine and clock, names the file, and the times count at that clock;
// play lists the same times and ends its status lines on the same total.
TEST_F(MachinesTest, MadeTapesShowTheirMachinesTime) {
    const struct {
        const char* machine;
        const char* video;
        const char* says;
        const char* format;
        uint64_t clock;
    } cases[] = {
        {"c64", "pal", "Machine:    C64 PAL, clock 985,248 Hz", "ROM loader", 985248},
        {"c64", "ntsc", "Machine:    C64 NTSC, clock 1,022,727 Hz", "ROM loader", 1022727},
        {"vic20", "pal", "Machine:    VIC-20 PAL, clock 1,108,405 Hz", "VIC-20 ROM loader", 1108405},
        {"vic20", "ntsc", "Machine:    VIC-20 NTSC, clock 1,022,727 Hz", "VIC-20 ROM loader", 1022727},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.machine) + " " + c.video;
        const std::string path = dir_.file(label + ".tap");
        const std::string& prg = std::string(c.machine) == "c64" ? c64_prg_ : vic_prg_;
        const PlayerResult made = tool({"make", "--machine", c.machine, "--video", c.video, "-o", path, prg, "GAME"});
        ASSERT_EQ(made.exit_status, 0) << label << ": " << made.err;
        const PlayerResult info = tool({"info", "--wide", path});
        ASSERT_EQ(info.exit_status, 0) << label << ": " << info.err;
        EXPECT_NE(info.out.find(c.says), std::string::npos) << label << "\n" << info.out;
        const uint64_t cycles = info_cycles(info.out);
        const std::string total = minutes_seconds(cycles, c.clock);
        EXPECT_NE(info.out.find("Tape time:  " + total + " ("), std::string::npos) << label << "\n" << info.out;
        EXPECT_NE(info.out.find(std::string(c.format) + " "), std::string::npos) << label << "\n" << info.out;
        EXPECT_NE(info.out.find("GAME"), std::string::npos) << label;
        // The file's end, as info's wide line gives it: "0:00-m:ss".
        const size_t to = info.out.find(" 0:00-");
        ASSERT_NE(to, std::string::npos) << label << "\n" << info.out;
        const std::string file_end = info.out.substr(to + 6, info.out.find('\n', to) - to - 6);
        EXPECT_NE(made.out.find("tape time " + total), std::string::npos) << label << ": " << made.out;
        expect_classic_time_unchanged(path, info.out);

        if (!simulator_usable()) continue;
        PlayerProcess sim({"--pace", "fast", "--expect", path, "--run", "--", toolbox_path(), "play", "--port",
                           "{port}", path},
                          sim_path());
        const PlayerResult played = sim.wait(60000);
        EXPECT_EQ(played.exit_status, 0) << label << "\n" << played.out << played.err;
        EXPECT_NE(played.out.find(", " + total + " of tape"), std::string::npos) << label << "\n" << played.out;
        EXPECT_NE(played.out.find("0:00-" + file_end + " "), std::string::npos) << label << "\n" << played.out;
        // Its last plain status line: the whole tape, at the machine's clock.
        EXPECT_NE(played.out.find("100%  " + total + " / " + total), std::string::npos) << label << "\n"
                                                                                       << played.out;
    }
}

// A header that cannot be trusted: one line in info, play refuses with the
// hint, --force plays it; the signature printed as text.
TEST_F(MachinesTest, OddHeadersAreSaidAndRefusedUnlessForced) {
    const std::string pulses = std::string(2000, '\x30') + std::string(40, '\x56');
    std::string version3 = make_tap(pulses);
    version3[12] = 3;
    std::string version255 = make_tap(pulses);
    version255[12] = static_cast<char>(255);
    // A file that is plainly something else is refused outright (a WAV);
    // an unknown one may be a tape whose header is spoilt.
    std::string spoilt = make_tap(pulses);
    spoilt.replace(0, 12, std::string("JUNK\x01\x02\x1b[2JWA", 12));
    std::string c16_on_c64 = make_tap(pulses);
    c16_on_c64.replace(0, 12, "C16-TAPE-RAW");
    const struct {
        const char* label;
        std::string bytes;
        const char* info_says;
        int info_status;
    } cases[] = {
        {"version 3", version3, "Odd header: TAP version 3 is unknown (0, 1 and 2 are): read as version 1", 0},
        {"version 255", version255, "Odd header: TAP version 255 is unknown", 0},
        {"a spoilt signature with control codes", spoilt,
         "Odd header: the signature \"JUNK\\x01\\x02\\x1B[2JWA\" is neither C64-TAPE-RAW nor\n            C16-TAPE-RAW", 1},
        {"C16 signature, C64 platform", c16_on_c64,
         "Odd header: the signature is C16-TAPE-RAW but the platform byte says C64 (0)", 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.write(std::string(c.label) + ".tap", c.bytes);
        const PlayerResult info = tool({"info", path});
        EXPECT_EQ(info.exit_status, c.info_status) << c.label << ": " << info.err;
        EXPECT_NE(info.out.find(c.info_says), std::string::npos) << c.label << "\n" << info.out;
        EXPECT_EQ(info.out.find('\x1b'), std::string::npos) << c.label << ": a raw byte reached the terminal";

        const PlayerResult refused = tool({"play", "--port", dir_.file("no-such-port"), path});
        EXPECT_EQ(refused.exit_status, 1) << c.label;
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << c.label << ": " << refused.err;
        EXPECT_NE(refused.err.find("not played (--force plays it anyway)"), std::string::npos)
            << c.label << ": " << refused.err;
        EXPECT_EQ(refused.out, "") << c.label;

        expect_classic_time_unchanged(path, info.out);
        if (!simulator_usable()) continue;
        PlayerProcess sim({"--pace", "fast", "--expect", path, "--run", "--", toolbox_path(), "play", "--force",
                           "--port", "{port}", path},
                          sim_path());
        const PlayerResult forced = sim.wait(60000);
        EXPECT_EQ(forced.exit_status, 0) << c.label << "\n" << forced.out << forced.err;
        EXPECT_NE(forced.err.find("all match"), std::string::npos) << c.label << "\n" << forced.err;
    }
}

// Version 0: info says what length a zero byte is taken for.
TEST_F(MachinesTest, VersionZeroSaysWhatAZeroByteIsTakenFor) {
    std::string tape = make_tap(std::string(500, '\x30') + std::string(1, '\0') + std::string(500, '\x30'));
    tape[12] = 0;
    const std::string path = dir_.write("v0.tap", tape);
    const PlayerResult info = tool({"info", path});
    EXPECT_EQ(info.exit_status, 0);
    EXPECT_NE(info.out.find("the scan takes it as 2048 cycles"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("Odd header"), std::string::npos) << info.out;
}

}  // namespace
