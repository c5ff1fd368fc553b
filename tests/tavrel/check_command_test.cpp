// tavrel check over a collection our encoders write: good tapes of several
// families and machines, and damaged copies of each, checked by the real
// binary; and the bad input a collection holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check_progress.h"
#include "writers/own_reader/pavloda_jetload_encoder.h"
#include "harness/player_process.h"
#include "harness/temp_files.h"
#include "ordered_jobs.h"
#include "decoding/scan_events.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "writers/two_width/turbo_encoder.h"

namespace {

namespace fs = std::filesystem;

struct GoodTape {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> pavloda_tape() {
    std::vector<uint8_t> tape(kTapHeaderBytes);
    append_rom_program(&tape, test_program("BOOT", 0x0801, 120, 7));
    append_long_count(&tape, kSilenceCycles);
    std::vector<uint8_t> data(600);
    std::mt19937 rng(9);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(rng());
    append_pavloda_block(&tape, 0x2000, data);
    append_long_count(&tape, kSilenceCycles);
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    return tape;
}

// Several families, machines and TAP versions.
std::vector<GoodTape> good_tapes() {
    const TapeProgram one = test_program("GAME", 0x0801, 300, 1);
    const TapeProgram two = test_program("LEVEL", 0x4000, 200, 2);
    return {
        {"c64-rom", make_tape({one, two}).bytes},
        {"c64-rom-ntsc-v2", make_tape({one}, {Machine::kC64, Video::kNtsc, 2}).bytes},
        {"vic20-rom", make_tape({one, two}, {Machine::kVic20, Video::kPal, 1}).bytes},
        {"c16-rom", make_tape({two}, {Machine::kC16, Video::kPal, 2}).bytes},
        {"turbo-tape", make_turbo_tape({two, one}, {test_program("BOOT", 0x0801, 80, 3)}).bytes},
        {"pavloda", pavloda_tape()},
    };
}

void set_length_field(std::vector<uint8_t>* tape, uint32_t length) {
    for (size_t i = 0; i < 4; ++i) (*tape)[16 + i] = static_cast<uint8_t>(length >> (8 * i));
}

// The copies of the last file's last unit that carries data: the blocks a
// damaged copy spoils, every copy of them, so that no loader recovers.
std::vector<TapeBlock> last_data_copies(const std::vector<uint8_t>& tape) {
    const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
    EXPECT_FALSE(catalog.entries.empty());
    std::vector<TapeBlock> copies;
    if (catalog.entries.empty()) return copies;
    const std::vector<TapeBlock>& blocks = catalog.entries.back().blocks;
    for (const TapeBlock& block : blocks) {
        if (block.kind == BlockKind::kHeader || !block.has_payload) continue;
        if (!block.repeat) copies.clear();
        copies.push_back(block);
    }
    EXPECT_FALSE(copies.empty());
    return copies;
}

struct Damage {
    const char* name;
    const char* verdict;
    const char* reason;  // a part of the line's reasons
    // Spoils the tape; gives the offset the reason names ("" when none).
    std::string (*spoil)(std::vector<uint8_t>* tape);
};

// Two pulses in the middle of each copy's data take the width furthest
// from their own among the block's: a bit of a data byte reads otherwise
// (two, as some loaders take a bit's second pulse at any width).
std::string flip_data_byte(std::vector<uint8_t>* tape) {
    const std::vector<TapeBlock> copies = last_data_copies(*tape);
    for (const TapeBlock& block : copies) {
        const size_t middle = block.data_offset + (block.end_offset - block.data_offset) / 2;
        for (size_t at = middle; at < middle + 2; ++at) {
            uint8_t& pulse = (*tape)[at];
            uint8_t other = pulse;
            for (size_t i = block.data_offset; i < block.end_offset; ++i) {
                const uint8_t width = (*tape)[i];
                if (width != 0 && std::abs(width - pulse) > std::abs(other - pulse)) other = width;
            }
            pulse = other;
        }
    }
    return copies.empty() ? "" : hex_offset(copies.front().offset);
}

std::string noise_in_block(std::vector<uint8_t>* tape) {
    const std::vector<TapeBlock> copies = last_data_copies(*tape);
    std::mt19937 rng(5);
    for (const TapeBlock& block : copies) {
        const size_t span = block.end_offset - block.data_offset;
        for (size_t i = block.data_offset + span / 3; i < block.data_offset + span / 2; ++i) {
            (*tape)[i] = static_cast<uint8_t>(1 + rng() % 255);
        }
    }
    return copies.empty() ? "" : hex_offset(copies.front().offset);
}

// Cut in the middle of the last copy, the length field made to agree.
std::string cut_in_block(std::vector<uint8_t>* tape) {
    const std::vector<TapeBlock> copies = last_data_copies(*tape);
    if (copies.empty()) return "";
    const TapeBlock& last = copies.back();
    tape->resize(last.data_offset + (last.end_offset - last.data_offset) / 2);
    set_length_field(tape, static_cast<uint32_t>(tape->size() - kTapHeaderBytes));
    return hex_offset(last.offset);
}

std::string wrong_length_field(std::vector<uint8_t>* tape) {
    set_length_field(tape, static_cast<uint32_t>(tape->size() - kTapHeaderBytes + 100));
    return "";
}

std::string broken_header(std::vector<uint8_t>* tape) {
    (*tape)[12] = 9;  // a version no player knows
    return "";
}

// A recording saved under a tape's name: RIFF/WAVE, then samples.
std::string renamed_wav(std::vector<uint8_t>* tape) {
    const size_t samples = tape->size();
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a'};
    for (size_t i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(samples >> (8 * i)));
    for (size_t i = 0; i < samples; ++i) wav.push_back((i / 20) % 2 ? 0xC0 : 0x40);
    *tape = wav;
    return "";
}

// Two seconds of pulses of no loader's kind after the last file: what no
// reader understands, the length field made to agree.
std::string noise_after_files(std::vector<uint8_t>* tape) {
    std::mt19937 rng(11);
    uint64_t cycles = 0;
    while (cycles < 2 * 985248) {
        const uint8_t pulse = static_cast<uint8_t>(0x20 + rng() % 0x60);
        tape->push_back(pulse);
        cycles += 8u * pulse;
    }
    set_length_field(tape, static_cast<uint32_t>(tape->size() - kTapHeaderBytes));
    return "";
}

const Damage kDamages[] = {
    {"flipped-byte", "damaged", "fails its check", flip_data_byte},
    {"noise", "damaged", "fails its check", noise_in_block},
    {"cut-in-block", "cut short", "the tape ends inside its", cut_in_block},
    {"wrong-length", "cut short", "the header's length field says", wrong_length_field},
    {"broken-header", "odd header", "TAP version 9 is unknown", broken_header},
    {"renamed-wav", "not a tape", "no tape signal found", renamed_wav},
    {"noise-after", "unread stretches", "no reader understood", noise_after_files},
};

struct Expected {
    std::string verdict;
    std::vector<std::string> reason_parts;
};

// The verdict lines by path: "VERDICT    PATH: reasons" or "good    PATH (...)".
std::map<std::string, std::string> lines_by_path(const std::string& out, const std::string& folder) {
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(folder);
        if (at == std::string::npos) continue;
        const size_t end = line.find_first_of(" :", line.find(".tap", at));
        lines[line.substr(at, end - at)] = line;
    }
    return lines;
}

class CheckCollection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(toolbox_path().empty());
        folder = dir.path() + "/tapes";
        fs::create_directories(folder + "/damaged");
        for (const GoodTape& good : good_tapes()) {
            const std::string path = folder + "/" + good.name + ".tap";
            ASSERT_TRUE(write_whole_file(path.c_str(), good.bytes));
            expected[path] = {"good", {}};
            for (const Damage& damage : kDamages) {
                // Pavloda's reader lists a block only where its check fits or
                // its pulses end right after the check byte: one cut or
                // spoilt by noise is left to the unknown-loader finder, a
                // pilot with a check of none, and no verdict can tell it.
                const std::string spoilt_how = damage.name;
                if (good.name == "pavloda" && (spoilt_how == "cut-in-block" || spoilt_how == "noise")) continue;
                std::vector<uint8_t> bytes = good.bytes;
                const std::string offset = damage.spoil(&bytes);
                const std::string spoilt = folder + "/damaged/" + good.name + "-" + damage.name + ".tap";
                ASSERT_TRUE(write_whole_file(spoilt.c_str(), bytes));
                Expected want{damage.verdict, {damage.reason}};
                if (!offset.empty()) want.reason_parts.push_back("block at " + offset);
                expected[spoilt] = want;
            }
        }
    }

    PlayerResult check(const std::vector<std::string>& args) {
        PlayerProcess tool(args, toolbox_path());
        return tool.wait(120000);
    }

    TempDir dir;
    std::string folder;
    std::map<std::string, Expected> expected;
};

// Every damaged copy gets its verdict and reason, no good tape is flagged,
// and the lines come in the walk's order whatever the threads do.
TEST_F(CheckCollection, EveryTapeItsVerdictInTheSameOrderOnOneOrEightThreads) {
    const PlayerResult one = check({"check", "--jobs", "1", folder});
    const PlayerResult eight = check({"check", "--jobs", "8", folder});
    ASSERT_FALSE(one.timed_out);
    EXPECT_EQ(one.out, eight.out);
    EXPECT_EQ(one.err, "") << "nothing but results when not on a terminal";
    // The worst verdict is a WAV's: not a tape.
    EXPECT_EQ(one.exit_status, 6);

    const std::map<std::string, std::string> lines = lines_by_path(one.out, folder);
    EXPECT_EQ(lines.size(), expected.size()) << one.out;
    for (const auto& [path, want] : expected) {
        SCOPED_TRACE(path);
        const auto found = lines.find(path);
        ASSERT_NE(found, lines.end()) << one.out;
        const std::string& line = found->second;
        EXPECT_EQ(line.rfind(want.verdict + " ", 0), 0u) << line;
        for (const std::string& part : want.reason_parts) EXPECT_NE(line.find(part), std::string::npos) << line;
    }
    // The walk's order: a folder's names sorted, its subfolders where their names fall.
    std::vector<std::string> order;
    for (const auto& [path, line] : lines) order.push_back(line);
    std::istringstream in(one.out);
    std::string line;
    std::vector<std::string> printed;
    while (std::getline(in, line)) {
        if (line.find(folder) != std::string::npos) printed.push_back(line);
    }
    EXPECT_EQ(printed, order);
    const std::string summary = std::to_string(expected.size()) + " tapes: 6 good, 6 unread stretches, 6 odd header, 11 damaged, 11 cut short, 6 not a tape\n";
    EXPECT_NE(one.out.find(summary), std::string::npos) << one.out;
}

// --json and --csv carry the same verdicts, one object or row per tape,
// with info's fields for a tape that was read.
TEST_F(CheckCollection, JsonAndCsvOneEntryPerTape) {
    const PlayerResult json_run = check({"check", "--json", folder});
    const nlohmann::json tapes = nlohmann::json::parse(json_run.out);
    ASSERT_EQ(tapes.size(), expected.size());
    for (const nlohmann::json& tape : tapes) {
        const std::string path = tape["path"];
        ASSERT_EQ(expected.count(path), 1u) << path;
        EXPECT_EQ(tape["verdict"], expected[path].verdict) << path;
        EXPECT_TRUE(tape["reasons"].is_array());
        if (tape["verdict"] != "not a tape") {
            EXPECT_TRUE(tape["files"].is_array()) << path;
            EXPECT_GT(tape["total_seconds"].get<double>(), 1.0) << path;
        }
    }
    const PlayerResult csv_run = check({"check", "--csv", folder});
    std::istringstream in(csv_run.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("path,verdict,reasons,", 0), 0u) << line;
    size_t rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        const std::string path = line.substr(0, line.find(','));
        ASSERT_EQ(expected.count(path), 1u) << line;
        EXPECT_EQ(line.compare(path.size() + 1, expected[path].verdict.size() + 1, expected[path].verdict + ","), 0)
            << line;
    }
    EXPECT_EQ(rows, expected.size());
}

// Good tapes alone: status 0; one damaged among them: 4.
TEST_F(CheckCollection, ExitStatusIsTheWorstVerdicts) {
    std::vector<std::string> args = {"check"};
    for (const auto& [path, want] : expected) {
        if (want.verdict == "good") args.push_back(path);
    }
    EXPECT_EQ(check(args).exit_status, 0);
    args.push_back(folder + "/damaged/c64-rom-noise.tap");
    const PlayerResult run = check(args);
    EXPECT_EQ(run.exit_status, 4) << run.out;
}

// Headers that announce no program: a sequential file's (its records come
// as blocks of their own) leaves the tape good; a program's header whose
// data never comes, at the tape's end, is a tape cut short.
TEST(CheckHeaders, OnlyAProgramsHeaderWantsItsData) {
    ASSERT_FALSE(toolbox_path().empty());
    TempDir dir;
    const auto header_alone = [](uint8_t type) {
        std::vector<uint8_t> tape(kTapHeaderBytes);
        std::vector<uint8_t> header = header_block(test_program("NOTES", 0x0801, 100, 1));
        header[0] = type;
        append_pulses(&tape, kShortPulse, kHeaderPilotPulses);
        append_block(&tape, kFirstSyncStart, header.data(), header.size());
        append_pulses(&tape, kShortPulse, kRepeatGapPulses);
        append_block(&tape, kRepeatSyncStart, header.data(), header.size());
        append_pulses(&tape, kShortPulse, kTrailerPulses);
        append_long_count(&tape, kSilenceCycles);
        write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
        return tape;
    };
    const std::string sequential = dir.path() + "/sequential.tap";
    const std::string program = dir.path() + "/program.tap";
    ASSERT_TRUE(write_whole_file(sequential.c_str(), header_alone(kSequentialFileType)));
    ASSERT_TRUE(write_whole_file(program.c_str(), header_alone(kBasicProgramType)));
    PlayerProcess tool({"check", sequential, program}, toolbox_path());
    const PlayerResult run = tool.wait(30000);
    EXPECT_NE(run.out.find("good              " + sequential + " (1 file"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("cut short         " + program + ": file 1 (NOTES): no data follows its header block at 0x14"),
              std::string::npos)
        << run.out;
}

// What a collection holds besides tapes: each its own line, never a stop or
// a hang, and the tapes after it still checked.
TEST(CheckBadInput, EachGetsAVerdictLine) {
    ASSERT_FALSE(toolbox_path().empty());
    TempDir dir;
    const std::string folder = dir.path() + "/odd";
    fs::create_directories(folder + "/folder.tap");
    const std::vector<uint8_t> good = make_tape({test_program("OK", 0x0801, 50, 1)}).bytes;
    ASSERT_TRUE(write_whole_file((folder + "/z-good.tap").c_str(), good));
    ASSERT_TRUE(write_whole_file((folder + "/empty.tap").c_str(), {}));
    ASSERT_TRUE(write_whole_file((folder + "/short.tap").c_str(), {'C', '6', '4'}));
    fs::create_symlink(".", folder + "/loop");                      // back into the folder
    fs::create_symlink("self.tap", folder + "/self.tap");          // a link to itself
    fs::create_symlink("missing", folder + "/dangling.tap");
    ASSERT_EQ(mkfifo((folder + "/pipe.tap").c_str(), 0600), 0);     // never opened: it would block
    {
        // Sparse: no disk is spent, and it must not be read whole.
        std::ofstream huge(folder + "/huge.tap");
    }
    fs::resize_file(folder + "/huge.tap", 5ull << 30);
    const bool root = geteuid() == 0;
    ASSERT_TRUE(write_whole_file((folder + "/locked.tap").c_str(), good));
    chmod((folder + "/locked.tap").c_str(), 0);

    PlayerProcess tool({"check", folder, dir.path() + "/not-there.tap"}, toolbox_path());
    const PlayerResult run = tool.wait(30000);
    ASSERT_FALSE(run.timed_out) << run.out;
    const std::map<std::string, std::string> want = {
        {"dangling.tap", "not a tape        " + folder + "/dangling.tap: cannot read: No such file or directory"},
        {"empty.tap", "not a tape        " + folder + "/empty.tap: an empty file"},
        {"folder.tap", "not a tape        " + folder + "/folder.tap: a folder named like a tape: its contents are checked"},
        {"huge.tap", "not a tape        " + folder + "/huge.tap: larger than a TAP file can be (5368709120 bytes; its length field says at most 4294967295)"},
        {"loop", "not a tape        " + folder + "/loop: a symbolic link back into a folder being walked (a loop): not followed"},
        {"pipe.tap", "not a tape        " + folder + "/pipe.tap: a pipe (FIFO), not a TAP file: save the tape to a file first"},
        {"self.tap", "not a tape        " + folder + "/self.tap: cannot read: Too many levels of symbolic links"},
        {"short.tap", "not a tape        " + folder + "/short.tap: too short for a TAP file (3 bytes; the header alone takes 20)"},
        {"z-good.tap", "good              " + folder + "/z-good.tap (1 file, "},
        {"not-there.tap", "not a tape        " + dir.path() + "/not-there.tap: cannot read: No such file or directory"},
    };
    for (const auto& [name, line] : want) {
        EXPECT_NE(run.out.find(line), std::string::npos) << name << "\n" << run.out;
    }
    // Root reads whatever the permissions say; anyone else is refused.
    const std::string locked = folder + "/locked.tap";
    EXPECT_NE(run.out.find(root ? "good              " + locked : "not a tape        " + locked + ": cannot read: Permission denied"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.exit_status, 6);
    EXPECT_NE(run.out.find("11 tapes: "), std::string::npos) << run.out;
}

// Results leave in order however the work finishes, and no more than
// `ahead` wait at once.
TEST(OrderedJobs, InOrderAndBounded) {
    std::mutex mutex;
    size_t finished = 0;
    size_t delivered = 0;
    size_t most_waiting = 0;
    std::vector<size_t> order;
    run_in_order<size_t>(
        200, 4, 6,
        [&](size_t index) {
            std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 500));
            std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            most_waiting = std::max(most_waiting, finished - delivered);
            return index * 3;
        },
        [&](size_t index, size_t result) {
            EXPECT_EQ(result, index * 3);
            order.push_back(index);
            std::lock_guard<std::mutex> lock(mutex);
            ++delivered;
        },
        [] {}, std::chrono::milliseconds(1));
    std::vector<size_t> want(200);
    for (size_t i = 0; i < want.size(); ++i) want[i] = i;
    EXPECT_EQ(order, want);
    // Six held, and one more whose deliverer has not yet counted it.
    EXPECT_LE(most_waiting, 7u);
}

TEST(ProgressBar, FiguresAndFit) {
    CheckProgress progress{120, 1000, 12'300'000, 80'000'000, 4.1};
    const std::string line = progress_bar_line(progress, 100);
    EXPECT_NE(line.find("120/1000 tapes  12.3/80.0 MB  3.0 MB/s  0:23 left"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("[###", 0), 0u) << line;
    EXPECT_LT(line.size(), 100u);
    // A narrow terminal: the bar gives way, the line still fits.
    EXPECT_LT(progress_bar_line(progress, 40).size(), 40u);
    // Nothing measured yet: no rate, no time left.
    EXPECT_EQ(progress_bar_line({0, 10, 0, 100, 0.1}, 80).find("left"), std::string::npos);
}

}  // namespace
