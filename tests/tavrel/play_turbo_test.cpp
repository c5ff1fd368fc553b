// `tavrel play --from` on a tape as commercial games came: a ROM-loaded
// boot file, then files in Turbo Tape 64, names with the machine's shifted
// letters, and blocks of loaders no header names. The device must receive
// the chosen file from the first pulse of its pilot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/player_process.h"
#include "harness/temp_files.h"
#include "writers/rom/rom_encoder.h"
#include "container/tap_file.h"
#include "tap/test_program.h"
#include "writers/two_width/turbo_encoder.h"

namespace {

// Plays `tape` to the simulated device, which checks that it receives the
// tape from `start`.
PlayerResult play_to_sim(const std::string& tape, size_t start, const std::vector<std::string>& play_args) {
    std::vector<std::string> args = {"--pace", "fast", "--expect", tape, "--start", std::to_string(start),
                                     "--run", "--", toolbox_path(), "play", "--port", "{port}"};
    args.insert(args.end(), play_args.begin(), play_args.end());
    args.push_back(tape);
    PlayerProcess sim(args, sim_path());
    return sim.wait(60000);
}

std::string hex(size_t value) {
    char text[24];
    snprintf(text, sizeof text, "0x%zx", value);
    return text;
}

// The name as the machine saves it when typed with shift: lower-case
// letters here are the shifted letters, from `shifted_a` on ($C1 as the
// keyboard gives them, or $61, which the machine shows the same).
void set_shifted_name(TapeProgram* program, const char* text, uint8_t shifted_a) {
    ASSERT_TRUE(set_program_name(program, text)) << text;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') program->name[i] = static_cast<uint8_t>(shifted_a + (text[i] - 'a'));
    }
}


TEST(PlayTurboTape, StartsAtATurboFileChosenByNumberOrName) {
    if (toolbox_path().empty() || sim_path().empty()) GTEST_SKIP() << "the toolbox is not built";
    TempDir dir;
    const MadeTape tape = make_turbo_tape(
        {test_program("LEVEL 1", 0x0801, 300, 1), test_program("LEVEL 2", 0x0801, 300, 2),
         test_program("LEVEL 3", 0x0801, 300, 3)},
        {test_program("LOADER", 0x0801, 40, 9)});
    ASSERT_EQ(tape.pilot_offsets.size(), 4u);
    const std::string path =
        dir.write("game.tap", std::string(tape.bytes.begin(), tape.bytes.end()));

    const struct {
        const char* from;
        size_t file;  // index into the tape's files
    } cases[] = {{"3", 2}, {"level 3", 3}, {"LOADER", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const std::string start = std::to_string(tape.pilot_offsets[c.file]);
        PlayerProcess sim({"--pace", "fast", "--expect", path, "--start", start, "--run", "--",
                           toolbox_path(), "play", "--port", "{port}", "--from", c.from, path},
                          sim_path());
        const PlayerResult run = sim.wait(60000);
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("all match"), std::string::npos) << run.err;
        // The list names every file with its format, the chosen one marked.
        EXPECT_NE(run.out.find("LOADER"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Turbo Tape 64"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(" >  " + std::to_string(c.file + 1) + "  "), std::string::npos) << run.out;
    }
}

// Shifted letters in a name, as the list shows them, are found by
// --from in any case; an unnamed block is "unnamed" in the list, in the
// "Playing" line, in its file line and on the status line.
TEST(PlayTurboTape, ShiftedNamesAndUnnamedBlocks) {
    if (toolbox_path().empty() || sim_path().empty()) GTEST_SKIP() << "the toolbox is not built";
    TempDir dir;
    std::vector<uint8_t> bytes;
    write_tap_header(&bytes, 1, 0);
    std::vector<size_t> pilots;
    TapeProgram loader = test_program("", 0x0801, 40, 9);
    set_shifted_name(&loader, "Loader", 0xC1);
    pilots.push_back(bytes.size());
    append_rom_program(&bytes, loader);
    append_long_count(&bytes, kSilenceCycles);
    TapeProgram level = test_program("", 0x0801, 300, 2);
    set_shifted_name(&level, "Level 2", 0x61);
    pilots.push_back(bytes.size());
    append_turbo_tape_file(&bytes, level);
    append_long_count(&bytes, kSilenceCycles);
    // A block of a loader none of the known formats describes.
    TwoWidthFamily other;
    other.zero_pulse = 0x30;
    other.one_pulse = 0x50;
    other.msb_first = false;
    other.pilot_byte = 0x00;
    other.sync[0] = 0xFF;
    other.sync_length = 1;
    const std::vector<uint8_t> data(300, 0x5A);
    pilots.push_back(bytes.size());
    append_two_width_block(&bytes, other, 400, data.data(), data.size());
    append_long_count(&bytes, kSilenceCycles);
    write_tap_header(&bytes, 1, static_cast<uint32_t>(bytes.size() - kTapHeaderBytes));
    const std::string path = dir.write("game.tap", std::string(bytes.begin(), bytes.end()));

    const struct {
        const char* label;
        std::vector<std::string> args;
        size_t file;  // index into the tape's files
        std::vector<std::string> says;
    } cases[] = {
        {"whole tape", {}, 0,
         {" >  1  ", "  Loader  ", "    2  ", "  Level 2  ", "Playing to ", " from file 1, Loader\n",
          "File 2: Level 2 (Turbo Tape 64), from ", "File 3: unnamed block (unknown turbo), from ",
          "  file 3 (unnamed)"}},
        {"the unnamed block by number", {"--from", "3"}, 2,
         {"Starting at file 3 (offset " + hex(pilots[2]) + ")\n", " from file 3, unnamed block\n",
          "  file 3 (unnamed)"}},
        {"a shifted name as shown", {"--from", "Level 2"}, 1, {"Starting at file 2, Level 2 (offset "}},
        {"a shifted name in lower case", {"--from", "level 2"}, 1, {" from file 2, Level 2\n"}},
        {"a shifted name in upper case", {"--from", "LEVEL 2"}, 1, {"Starting at file 2, Level 2"}},
        {"the start of a shifted name, mixed case", {"--from", "lEv"}, 1, {"Starting at file 2"}},
        {"a name shifted with $C1", {"--from", "LOADER"}, 0, {"Starting at file 1, Loader"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PlayerResult run = play_to_sim(path, pilots[c.file], c.args);
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("all match"), std::string::npos) << run.err;
        for (const std::string& text : c.says) {
            EXPECT_NE(run.out.find(text), std::string::npos) << text << " in\n" << run.out;
        }
        // The unnamed block's line in the list: its place on the tape, and its format.
        const size_t line = run.out.find((c.file == 2 ? " >  3  " : "    3  "));
        if (line == std::string::npos) {
            ADD_FAILURE() << "no line for file 3 in\n" << run.out;
            continue;
        }
        const std::string listed = run.out.substr(line, run.out.find('\n', line) - line);
        EXPECT_NE(listed.find("  (unnamed block at "), std::string::npos) << listed;
        EXPECT_NE(listed.find(")  unknown turbo"), std::string::npos) << listed;
    }
}

}  // namespace
