// Cassette recordings through the real toolbox, as the README shows them:
// a TAP written as a WAV and read back (convert both ways), info and index
// on the recording, a recording played to the simulated device (which gets
// the very pulses convert writes), and sound that holds no tape refused in
// one line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "harness/player_process.h"
#include "harness/temp_files.h"

namespace {

// A 16-bit mono WAV of `samples` (full scale 1.0), written by hand.
std::string wave_bytes(const std::vector<double>& samples, uint32_t rate) {
    std::string out;
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    out += "RIFF";
    put(36 + data, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(data, 4);
    for (double s : samples) put(static_cast<uint32_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767))), 2);
    return out;
}

// The blocks of `info --blocks` lines: kind, address, size, check, CRC-32
// (offsets and times left out: a recording's lead-in moves them).
std::vector<std::string> block_columns(const std::string& info) {
    std::vector<std::string> blocks;
    size_t at = 0;
    while (at < info.size()) {
        const size_t end = info.find('\n', at);
        const std::string line = info.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? info.size() : end + 1;
        // Block lines are indented by seven blanks exactly.
        if (line.rfind("       ", 0) != 0 || line.size() < 8 || line[7] == ' ') continue;
        std::vector<std::string> words;
        size_t w = 0;
        while (w < line.size()) {
            const size_t start = line.find_first_not_of(' ', w);
            if (start == std::string::npos) break;
            const size_t stop = line.find(' ', start);
            words.push_back(line.substr(start, stop - start));
            w = stop == std::string::npos ? line.size() : stop;
        }
        // kind [repeat] offset data-offset address size check crc time
        std::string key;
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i].rfind("0x", 0) == 0 || words[i].find(':') != std::string::npos) continue;
            key += words[i] + " ";
        }
        blocks.push_back(key);
    }
    return blocks;
}

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (toolbox_path().empty()) GTEST_SKIP() << "the toolbox is not built";
        ASSERT_EQ(tool({"make", "--demo", "-o", demo_}).exit_status, 0);
        const PlayerResult wrote = tool({"convert", demo_, wav_});
        ASSERT_EQ(wrote.exit_status, 0) << wrote.err;
        // The Windows build writes recordings but reads none (no libsndfile
        // there): one line says where they are read.
        if (toolbox_under_launcher()) {
            const PlayerResult read = tool({"info", wav_});
            EXPECT_EQ(read.exit_status, 1);
            EXPECT_EQ(read.err, "tavrel: " + wav_ +
                                    ": recordings are read by the Linux and macOS builds of tavrel; convert it to a "
                                    "TAP file there (tavrel convert)\n");
            GTEST_SKIP() << "recordings are not read by this build";
        }
    }

    static PlayerResult tool(const std::vector<std::string>& args, int timeout_ms = 60000) {
        PlayerProcess process(args, toolbox_path());
        return process.wait(timeout_ms);
    }

    TempDir dir_;
    const std::string demo_ = dir_.file("demo.tap");
    const std::string wav_ = dir_.file("demo.wav");
};

TEST_F(RecordingTest, ATapeWrittenAsSoundReadsBackAsTheSameBlocks) {
    const PlayerResult tap_info = tool({"info", "--blocks", demo_});
    const PlayerResult wav_info = tool({"info", "--blocks", wav_});
    ASSERT_EQ(wav_info.exit_status, 0) << wav_info.err;
    EXPECT_NE(wav_info.out.find("Recording:  WAV, 16-bit PCM, 44,100 Hz, mono"), std::string::npos) << wav_info.out;
    EXPECT_NE(wav_info.out.find("Read with:  falling edges, hysteresis 30%"), std::string::npos);
    const std::vector<std::string> blocks = block_columns(tap_info.out);
    ASSERT_EQ(blocks.size(), 12u) << tap_info.out;
    EXPECT_EQ(block_columns(wav_info.out), blocks);
    EXPECT_EQ(wav_info.err, "");
    // The JSON says the same of the recording, and each block's setting.
    const PlayerResult json = tool({"info", "--json", wav_});
    EXPECT_NE(json.out.find("\"recording\": {\n    \"format\": \"WAV, 16-bit PCM\",\n    \"sample_rate\": 44100,\n"
                            "    \"channels\": 1,"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"read_with\": \"falling edges, hysteresis 30%\""), std::string::npos);

    // And kept as a TAP: the same blocks again.
    const std::string back = dir_.file("back.tap");
    const PlayerResult converted = tool({"convert", wav_, back});
    ASSERT_EQ(converted.exit_status, 0) << converted.err;
    EXPECT_NE(converted.out.find("3 files, 12 blocks; written " + back + " (TAP version 1, C64, PAL)"),
              std::string::npos)
        << converted.out;
    EXPECT_EQ(block_columns(tool({"info", "--blocks", back}).out), blocks);

    // The index of the recording names the files at the converted TAP's offsets.
    const PlayerResult index = tool({"index", wav_});
    EXPECT_EQ(index.exit_status, 0) << index.err;
    EXPECT_EQ(index.out, tool({"index", back}).out);

    // check walks a folder's recordings too, and finds this one sound.
    const PlayerResult checked = tool({"check", wav_});
    EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out.rfind("good ", 0), 0u) << checked.out;
}

TEST_F(RecordingTest, ARecordingPlaysToTheDeviceAsTheTapItConvertsTo) {
    if (sim_path().empty() || player_under_launcher()) GTEST_SKIP() << "needs the simulator";
    const std::string expected = dir_.file("expected.tap");
    ASSERT_EQ(tool({"convert", wav_, expected}).exit_status, 0);
    // The simulator checks every byte it receives against that TAP.
    PlayerProcess sim({"--pace", "fast", "--expect", expected, "--start", "20", "--run", "--", toolbox_path(), "play",
                       "--port", "{port}", wav_},
                      sim_path());
    const PlayerResult played = sim.wait(120000);
    EXPECT_EQ(played.exit_status, 0) << played.out << played.err;
    EXPECT_NE(played.out.find("HELLO"), std::string::npos) << played.out;
    // The converted tape was a temporary file, and is gone.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        EXPECT_EQ(entry.path().filename().string().rfind("tavrel-play-", 0), std::string::npos) << entry.path();
    }
}

TEST_F(RecordingTest, SoundWithoutATapeIsOneLineAndAFailure) {
    std::mt19937 rng(1);
    std::normal_distribution<double> hiss(0, 0.2);
    const uint32_t rate = 22050;
    const struct {
        const char* name;
        double (*shape)(double, std::mt19937*);
    } cases[] = {
        {"silence.wav", [](double, std::mt19937*) { return 0.0; }},
        {"hiss.wav", [](double, std::mt19937* r) { return std::normal_distribution<double>(0, 0.2)(*r); }},
        {"tone.wav", [](double t, std::mt19937*) { return 0.6 * std::sin(2 * std::numbers::pi * 440 * t); }},
    };
    for (const auto& c : cases) {
        std::vector<double> samples(rate * 5);
        for (size_t n = 0; n < samples.size(); ++n) samples[n] = c.shape(static_cast<double>(n) / rate, &rng);
        const std::string path = dir_.write(c.name, wave_bytes(samples, rate));
        for (const char* command : {"info", "index", "convert"}) {
            std::vector<std::string> args{command, path};
            if (std::string(command) == "convert") args.push_back(dir_.file("out.tap"));
            const PlayerResult result = tool(args);
            EXPECT_EQ(result.exit_status, 1) << c.name << " " << command;
            EXPECT_EQ(result.err, "tavrel: " + path + ": no tape signal found\n") << c.name << " " << command;
            EXPECT_FALSE(std::filesystem::exists(dir_.file("out.tap")));
        }
    }
}

TEST_F(RecordingTest, ACutOrBrokenRecordingSaysWhy) {
    // Cut after the first program: read as far as it goes, and said.
    std::filesystem::resize_file(wav_, 44 + 2 * 44100 * 19);
    const PlayerResult cut = tool({"info", wav_});
    EXPECT_EQ(cut.exit_status, 0) << cut.err;
    EXPECT_NE(cut.out.find("HELLO"), std::string::npos) << cut.out;
    EXPECT_NE(cut.err.find("cut short?"), std::string::npos) << cut.err;
    // A WAV header and nothing a reader can make sense of.
    std::filesystem::resize_file(wav_, 20);
    const PlayerResult broken = tool({"info", wav_});
    EXPECT_EQ(broken.exit_status, 1);
    EXPECT_NE(broken.err.find("tavrel: " + wav_ + ": cannot read it as a recording: "), std::string::npos)
        << broken.err;
    EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;
}

}  // namespace
