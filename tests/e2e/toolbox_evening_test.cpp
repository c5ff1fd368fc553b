// `tavrel play` through an evening of multi-load games: the index beside
// the tape, the device's pauses, every kind of stop with its resume, broken
// tapes, lost output and the plain corners of the command line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/demo_tape_test.h"
#include "harness/player_process.h"
#include "harness/pty_device.h"
#include "harness/temp_files.h"

namespace {

// Offsets of the demo tape's second and third programs, as `tavrel info` lists them.
constexpr unsigned kCountdownOffset = 0xab7a;
constexpr unsigned kBorderFlashOffset = 0x15a28;
// Data blocks from the tape's start until well inside COUNTDOWN.
constexpr int kBlocksIntoCountdown = (kCountdownOffset - 20) / 64 + 20;

int count_of(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class EveningTest : public DemoTapeTest {
protected:
    // The resume command printed in `text`, run as printed against the
    // simulated device (its port put in place of the one printed).
    static PlayerResult run_resume(const std::string& text, unsigned start, const std::string& tape) {
        const size_t at = text.find("tavrel play --port ");
        EXPECT_NE(at, std::string::npos) << text;
        if (at == std::string::npos) return PlayerResult{};
        std::vector<std::string> words = words_of(text.substr(at, text.find('\n', at) - at));
        // "tavrel play --port PORT" then the options and the tape.
        return play_to_sim(tape, start, std::vector<std::string>(words.begin() + 4, words.end()));
    }
};

// Every stop that is not the device's success: one line for the cause, the
// stop line with the resume, exit 1; the resume delivers the file from its pilot.
TEST_F(EveningTest, EveryStopSaysWhyWhereAndHowToResume) {
    const struct {
        const char* label;
        bool hang_up;  // else the device's failure notice
        const char* cause;
    } cases[] = {
        {"failure notice mid-file", false, "reported a failure: check its display and menu"},
        {"hang-up mid-file (cable pulled)", true, "dropped (reading failed or it hung up): check the USB cable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Wine's serial layer reports no hang-up of the line to the program.
        if (c.hang_up && player_under_launcher()) continue;
        PtyDevice device;
        PlayerProcess play({"play", "--port", device.port_name(), demo_}, toolbox_path());
        ASSERT_TRUE(wait_for_port_open(play.pid(), device));
        ASSERT_TRUE(device_handshake(device));
        ASSERT_EQ(device_request(device, 'h', 20).size(), 20u);
        for (int block = 0; block < kBlocksIntoCountdown; ++block) {
            ASSERT_EQ(device_request(device, 'd', 64).size(), 64u) << block;
        }
        if (c.hang_up) {
            device.hang_up();
        } else {
            device.send("f");
        }
        ASSERT_TRUE(play.ended_within(static_cast<int>(3000 * time_scale())));
        const PlayerResult stopped = play.wait();
        EXPECT_EQ(stopped.exit_status, 1);
        EXPECT_NE(stopped.err.find("tavrel: "), std::string::npos) << stopped.err;
        EXPECT_NE(stopped.err.find(c.cause), std::string::npos) << stopped.err;
        const std::string resume = "tavrel play --port " + device.port_name() + " --from 2 " + demo_;
        // Wrapped at 80 columns, the command on its own line.
        EXPECT_NE(stopped.err.find("Stopped at 0:20 in file 2 (COUNTDOWN); the port is closed. To resume "
                                   "from the\nstart of that file:\n" + resume + "\n"),
                  std::string::npos)
            << stopped.err;
        EXPECT_EQ(count_of(stopped.err, "\n"), 4) << stopped.err;
        EXPECT_EQ(stopped.err.find("Error reading"), std::string::npos) << stopped.err;
        if (!simulator_usable()) continue;
        const PlayerResult resumed = run_resume(stopped.err, kCountdownOffset, demo_);
        EXPECT_EQ(resumed.exit_status, 0) << resumed.out << resumed.err;
        EXPECT_NE(resumed.err.find("all match"), std::string::npos) << resumed.err;
    }
}

// After a start at a later file or an offset, the stop names the time and
// the file reached from there, and the resume names that file.
TEST_F(EveningTest, AStopAfterALaterStartCountsFromThere) {
    const struct {
        std::vector<std::string> start;
        unsigned offset;
        const char* stopped;
        const char* resume;
    } cases[] = {
        {{"--from", "3"}, kBorderFlashOffset, "Stopped at 0:40 in file 3 (BORDER FLASH)", "--from 3"},
        {{"--offset", std::to_string(kCountdownOffset - 64 * 4)}, kCountdownOffset - 64 * 4,
         "Stopped at 0:20 in file 2 (COUNTDOWN)", "--from 2"},
        {{"--offset", "20"}, 20, "Stopped at 0:00 in file 1 (HELLO)", "--from 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopped);
        PtyDevice device;
        std::vector<std::string> args = {"play", "--port", device.port_name()};
        args.insert(args.end(), c.start.begin(), c.start.end());
        args.push_back(demo_);
        PlayerProcess play(args, toolbox_path());
        ASSERT_TRUE(wait_for_port_open(play.pid(), device));
        ASSERT_TRUE(device_handshake(device));
        const std::string header = device_request(device, 'h', 20);
        ASSERT_EQ(header.size(), 20u);
        // Eight blocks: past the offset's file start into the next file.
        for (int block = 0; block < 8; ++block) ASSERT_EQ(device_request(device, 'd', 64).size(), 64u);
        kill(play.pid(), SIGINT);
        const PlayerResult stopped = play.wait();
        EXPECT_EQ(stopped.exit_status, 130);
        EXPECT_NE(stopped.out.find(c.stopped), std::string::npos) << stopped.out;
        EXPECT_NE(stopped.out.find(std::string(c.resume) + " " + demo_ + "\n"), std::string::npos)
            << stopped.out;
    }
}

// Ctrl-C while the prompt is awaited on a silent serial line: the end comes
// within half a second. A port that is no serial line at all (/dev/null)
// is refused before any wait.
TEST_F(EveningTest, CtrlCEndsThePromptWaitWithinHalfASecond) {
    if (player_under_launcher()) GTEST_SKIP() << "Wine does not cancel a serial read under way";
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "silent pseudo-terminal" : "/dev/null");
        PtyDevice device;
        const std::string port = serial ? device.port_name() : "/dev/null";
        if (!serial) {
            // A system device that never answers is refused before any wait.
            const PlayerResult refused = tool({"play", "--port", port, demo_});
            EXPECT_EQ(refused.exit_status, 1);
            EXPECT_NE(refused.err.find("is no serial port"), std::string::npos) << refused.err;
            continue;
        }
        PlayerProcess play({"play", "--port", port, demo_}, toolbox_path());
        if (serial) {
            ASSERT_TRUE(wait_for_port_open(play.pid(), device));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        ASSERT_TRUE(play.running());
        const auto asked = std::chrono::steady_clock::now();
        kill(play.pid(), SIGINT);
        ASSERT_TRUE(play.ended_within(2000));
        EXPECT_LT(seconds_since(asked), 0.5);
        const PlayerResult stopped = play.wait();
        EXPECT_EQ(stopped.exit_status, 130);
        EXPECT_NE(stopped.out.find("To start again:\ntavrel play --port " + port + " " + demo_ + "\n"),
                  std::string::npos)
            << stopped.out;
        if (serial) {
            EXPECT_TRUE(port_is_free(device));
        }
    }
}

// A device that stops asking (the computer stopped the motor between two
// loads): on a pipe one line as the pause starts and one as it ends;
// shorter gaps say nothing.
TEST_F(EveningTest, ThePausesOfTheDeviceAreShownOnAPipe) {
    const struct {
        int pause_ms;
        bool shown;
    } cases[] = {{2700, true}, {1200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pause_ms);
        PtyDevice device;
        PlayerProcess play({"play", "--port", device.port_name(), demo_}, toolbox_path());
        ASSERT_TRUE(wait_for_port_open(play.pid(), device));
        ASSERT_TRUE(device_handshake(device));
        ASSERT_EQ(device_request(device, 'h', 20).size(), 20u);
        for (int block = 0; block < 16; ++block) ASSERT_EQ(device_request(device, 'd', 64).size(), 64u);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
        const std::string during = play.out_so_far();
        for (int block = 0; block < 16; ++block) ASSERT_EQ(device_request(device, 'd', 64).size(), 64u);
        device.send("e");
        const PlayerResult run = play.wait();
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(count_of(during, "The device has stopped asking for data at 0:00"), c.shown ? 1 : 0)
            << during;
        EXPECT_EQ(count_of(run.out, "The device has stopped asking"), c.shown ? 1 : 0) << run.out;
        EXPECT_EQ(count_of(run.out, "The device is asking again after waiting 0:02\n"), c.shown ? 1 : 0)
            << run.out;
    }
}

// The index beside the tape is the file list, said on the first line; an
// entry off the scanner's blocks is marked and explained; --from takes the
// index's names; --index names another index.
TEST_F(EveningTest, TheIndexBesideTheTapeIsTheFileList) {
    if (!simulator_usable()) GTEST_SKIP() << "needs the simulator";
    dir_.write("demo.idx", "0x14 Intro and loader\n"
                           "; a note, not an entry\n"
                           "0xab7a Level 2: the caves\r\n"
                           "0xac00 somewhere inside\n");
    const std::string other = dir_.write("other.idx", "0x15a28 The end\n");
    const struct {
        const char* label;
        std::vector<std::string> args;
        unsigned start;
        std::vector<std::string> says;
    } cases[] = {
        {"beside the tape", {"--from", "level 2", demo_}, kCountdownOffset,
         {"Files from the index " + dir_.file("demo.idx") + " beside the tape (--index names another)\n",
          " >  2  0:19-0:38    Level 2: the caves  ROM loader\n",
          " !  3  ", "Entry 3 (marked !) of the index does not begin at a block found on the tape",
          "Starting at file 2, Level 2: the caves (offset 0xab7a)\n"}},
        {"by number", {"--from", "3", demo_}, 0xac00, {"!>  3  ", "Starting at file 3, somewhere inside"}},
        {"named with --index", {"--index", other, demo_}, 20,
         {"Files from the index " + other + "\n", "    1  0:40-0:57    The end", "Starting at the tape's start"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PlayerResult run = play_to_sim(demo_, c.start, c.args);
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("all match"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.rfind("Files from the index ", 0), 0u) << run.out;
        for (const std::string& line : c.says) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }

    // An index that cannot be used is refused before the port.
    const std::string bad = dir_.write("bad.idx", "0x14 A\n0x99999999 B\n");
    const PlayerResult refused = tool({"play", "--port", dir_.file("no-port"), "--index", bad, demo_});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find(bad + " line 2: the offset 0x99999999 lies past the end of the tape"),
              std::string::npos)
        << refused.err;
}

// index --merge keeps the user's descriptions and adds what the index
// lacks; --write puts NAME.idx beside each tape; several tapes get headings.
TEST_F(EveningTest, IndexMergesWritesAndTakesSeveralTapes) {
    const std::string own = dir_.write("own.idx", "0xab7a My level two\n");
    const PlayerResult merged = tool({"index", "--merge", own, demo_});
    EXPECT_EQ(merged.exit_status, 0) << merged.err;
    EXPECT_EQ(merged.out, "0x14 HELLO\n0xab7a My level two\n0x15a28 BORDER FLASH\n");
    // The index written has its offsets in lower case, whatever case the user's index has.
    const std::string shouted = dir_.write("shouted.idx", "0XAB7A My level two\n0X15A28 The end\n");
    const PlayerResult lowered = tool({"index", "--merge", shouted, demo_});
    EXPECT_EQ(lowered.out, "0x14 HELLO\n0xab7a My level two\n0x15a28 The end\n") << lowered.err;

    const std::string second = dir_.file("second.tap");
    ASSERT_EQ(tool({"make", "-o", second, dir_.write("a.prg", std::string("\x01\x08\x00", 3)), "ONE"}).exit_status, 0);
    const PlayerResult both = tool({"index", demo_, second});
    EXPECT_EQ(both.exit_status, 0);
    EXPECT_EQ(both.out, "==> " + demo_ + " <==\n0x14 HELLO\n0xab7a COUNTDOWN\n0x15a28 BORDER FLASH\n\n==> " +
                            second + " <==\n0x14 ONE\n");

    const PlayerResult written = tool({"index", "--write", demo_, second});
    EXPECT_EQ(written.exit_status, 0) << written.err;
    EXPECT_EQ(read_file(dir_.file("second.idx")), "0x14 ONE\n");
    EXPECT_EQ(read_file(dir_.file("demo.idx")), "0x14 HELLO\n0xab7a COUNTDOWN\n0x15a28 BORDER FLASH\n");
    EXPECT_NE(written.out.find(dir_.file("second.idx") + ": 1 entry\n"), std::string::npos) << written.out;
}

// Broken tapes are refused in one line before any port is touched;
// --force plays those whose length field is wrong.
TEST_F(EveningTest, BrokenTapesAreRefusedAndForcePlaysThem) {
    const std::string demo = read_file(demo_);
    const uint32_t held = static_cast<uint32_t>(demo.size() - 20);
    const std::string pulses = demo.substr(20);
    const std::string fifo = dir_.file("pipe.tap");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir_.file("big.tap");
    { std::ofstream(big) << "C64-TAPE-RAW"; }
    ASSERT_EQ(truncate(big.c_str(), 5LL << 30), 0);  // sparse: no disk taken
    const struct {
        const char* label;
        std::string path;
        const char* says;
        bool forcible;
        unsigned sent;  // pulse bytes the device takes when forced
    } cases[] = {
        {"length field 50000 below the data", dir_.write("short.tap", make_tap(pulses, held - 50000)),
         "length field says 81550 bytes, the file holds 131550 (50000 more): the device stops 50000 bytes "
         "early, and never gets file 3 (BORDER FLASH)",
         true, held - 50000},
        {"length field above the data", dir_.write("long.tap", make_tap(pulses, held + 1000)),
         "(1000 fewer): the device waits for data the file does not hold", true, held},
        {"header only", dir_.write("header.tap", make_tap("", 0)), "holds no pulse data after its header",
         false, 0},
        {"a FIFO", fifo, "is a pipe (FIFO), not a TAP file", false, 0},
        {"a device", "/dev/zero", "is a device or special file, not a TAP file", false, 0},
        {"a folder", dir_.path(), "is a folder, not a TAP file", false, 0},
        {"larger than a TAP can say", big, "is larger than a TAP file can be", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A Windows program sees no FIFO or device files in the Unix tree.
        const std::string label = c.label;
        if (player_under_launcher() && (label == "a FIFO" || label == "a device")) continue;
        const auto started = std::chrono::steady_clock::now();
        const PlayerResult refused = tool({"play", "--port", dir_.file("no-port"), c.path});
        EXPECT_LT(seconds_since(started), 5.0);
        EXPECT_EQ(refused.exit_status, 1);
        EXPECT_EQ(count_of(refused.err, "\n"), 1) << refused.err;
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find("port"), std::string::npos) << "the port was tried: " << refused.err;
        if (c.forcible) {
            EXPECT_NE(refused.err.find("--force plays it all the same"), std::string::npos);
        }
        // info and index stop as soon.
        if (!c.forcible && std::string(c.label) != "header only") {
            for (const char* command : {"info", "index"}) {
                const PlayerResult read = tool({command, c.path});
                EXPECT_EQ(read.exit_status, 1) << command;
                EXPECT_NE(read.err.find(c.says), std::string::npos) << command << ": " << read.err;
            }
        }
        if (!c.forcible || !simulator_usable()) continue;
        const PlayerResult forced = play_to_sim(c.path, 20, {"--force", c.path});
        EXPECT_NE(forced.err.find("tavrel: warning: "), std::string::npos) << forced.err;
        EXPECT_NE(forced.err.find("received " + std::to_string(c.sent) + " "), std::string::npos) << forced.err;
    }
}

// Output that cannot be written is one line on standard error and a
// failed run, for every command; a closed standard output as well.
TEST_F(EveningTest, LostOutputIsAFailure) {
    if (player_under_launcher()) GTEST_SKIP() << "/dev/full is the native system's";
    const std::vector<std::string> commands = {"index " + demo_, "info " + demo_, "ports",
                                               "make --demo -o " + dir_.file("d2.tap")};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const std::string err = dir_.file("err");
        const int status = system((toolbox_path() + " " + command + " > /dev/full 2> " + err).c_str());
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(read_file(err), "tavrel: cannot write to standard output: No space left on device\n");
    }
    PlayerProcess closed({"index", demo_}, toolbox_path(), PlayerStdout::kClosed);
    const PlayerResult result = closed.wait();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "tavrel: cannot write to standard output: Bad file descriptor\n");
    // A file opened while standard output is closed never gets its text.
    PlayerProcess made({"make", "--demo", "-o", dir_.file("d3.tap")}, toolbox_path(), PlayerStdout::kClosed);
    EXPECT_EQ(made.wait().exit_status, 1);
    EXPECT_EQ(read_file(dir_.file("d3.tap")), read_file(demo_));
}

// The plain corners of the command line: each a clear line, nothing played.
TEST_F(EveningTest, PlainCornersOfTheCommandLine) {
    const std::string a = dir_.write("a.prg", std::string("\x01\x08\x00", 3));
    const std::string twins = dir_.file("twins.tap");
    ASSERT_EQ(tool({"make", "-o", twins, a, "LEVEL", a, "LEVEL", a, "END"}).exit_status, 0);
    const struct {
        const char* label;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"offset that overflows", {"play", "--offset", "99999999999999999999", demo_}, "--offset 99999999999999999999 is too large"},
        {"name several files share", {"play", "--from", "level", twins}, "2 files are named \"level\" (1 LEVEL, 2 LEVEL): give the number"},
        {"empty name", {"play", "--from", "", demo_}, "--from needs a file's number or name, not an empty one"},
        {"wrong play line", {"play", "--frm", "2", demo_}, "(see tavrel play --help)"},
        {"wrong index line", {"index", "--bogus", demo_}, "(see tavrel index --help)"},
        {"the tape named as the port", {"play", "--port", demo_, demo_}, "--port " },
        {"a missing tape", {"play", dir_.file("nope.tap")}, "cannot read " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PlayerResult run = tool(c.args);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    const PlayerResult port_is_tape = tool({"play", "--port", demo_, demo_});
    EXPECT_EQ(port_is_tape.exit_status, 1);
    EXPECT_EQ(port_is_tape.err.find("Unable to open file"), std::string::npos) << port_is_tape.err;
    // Wine's paths are Unix paths the Windows program sees otherwise.
    if (!player_under_launcher()) {
        EXPECT_NE(port_is_tape.err.find("names the tape itself"), std::string::npos) << port_is_tape.err;
    }
    const PlayerResult missing = tool({"play", dir_.file("nope.tap")});
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
    const PlayerResult one = tool({"make", "-o", dir_.file("one.tap"), a});
    EXPECT_NE(one.out.find(": 1 program, "), std::string::npos) << one.out;
}

// --quiet: only how it ended.
TEST_F(EveningTest, QuietSaysOnlyHowItEnded) {
    if (!simulator_usable()) GTEST_SKIP() << "needs the simulator";
    const PlayerResult run = play_to_sim(demo_, kCountdownOffset, {"--quiet", "--from", "2", demo_});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(count_of(run.out, "\n"), 1) << run.out;
    EXPECT_EQ(run.out.rfind("Success condition received from ", 0), 0u) << run.out;
}

}  // namespace
