// Recordings of tapes our encoders wrote, rendered through the cassette
// model and read back: every block the TAP holds (family, kind, address,
// size, CRC-32) must come back from the sound, whatever the rate, sample
// format, channels, polarity and wear.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "recording/audio_file.h"
#include "recording/edge_reader.h"
#include "recording/recording_reader.h"
#include "recording/tap_pulse_writer.h"
#include "rom_encoder.h"
#include "tap/cassette_model.h"
#include "tap/test_program.h"
#include "tape_catalog.h"
#include "turbo_encoder.h"

namespace {

std::string scratch_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("tavrel-recording-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// What must agree between a TAP and its recording, block by block.
using BlockKey = std::tuple<LoaderFamily, BlockKind, bool, uint16_t, uint32_t, uint32_t, CheckState>;

std::vector<BlockKey> block_keys(const TapeCatalog& catalog) {
    std::vector<BlockKey> keys;
    for (const CatalogEntry& entry : catalog.entries) {
        for (const TapeBlock& block : entry.blocks) {
            keys.emplace_back(block.family, block.kind, block.repeat, block.start_address, block.size, block.crc32,
                              block.check);
        }
    }
    return keys;
}

// A boot file in the ROM loader's encoding, then a Turbo Tape 64 program.
const std::vector<uint8_t>& turbo_tape() {
    static const std::vector<uint8_t> tape =
        make_turbo_tape({test_program("GAME", 0x1000, 1500, 3)}, {test_program("BOOT", 0x0801, 60, 4)}).bytes;
    return tape;
}

struct RecordingCase {
    CassettePath path;
    double rate;
    int format;
    int channels;
    int tape_channel;
};

void PrintTo(const RecordingCase& c, std::ostream* os) {
    *os << c.path.label << " at " << c.rate << " Hz, " << c.channels << " channel(s)";
}

constexpr CassettePath kClean{};
constexpr CassettePath kWorn{.label = "worn", .band_hz = 9000, .coupling_hz = 25, .noise = 0.01, .hum = 0.04,
                             .dc = 0.08, .level_swing = 0.3, .wow = 0.004, .flutter = 0.002, .amplitude = 0.4};
constexpr CassettePath kWornInverted{.label = "worn, inverted", .band_hz = 9000, .coupling_hz = 25, .noise = 0.01,
                                     .hum = 0.04, .dc = 0.08, .level_swing = 0.3, .wow = 0.004, .flutter = 0.002,
                                     .inverted = true, .amplitude = 0.4};
constexpr CassettePath kHot{.label = "clipped, hum, DC", .band_hz = 7000, .coupling_hz = 40, .noise = 0.005,
                            .hum = 0.15, .dc = -0.2, .clip = 0.25, .amplitude = 0.9};
constexpr CassettePath kDropouts{.label = "dropouts, level swings", .band_hz = 8000, .coupling_hz = 30,
                                 .noise = 0.004, .hum = 0.02, .level_swing = 0.5, .dropout_every = 1.3,
                                 .dropout_level = 0.3, .wow = 0.002, .flutter = 0.002, .amplitude = 0.5};
constexpr CassettePath kQuiet{.label = "quiet and noisy", .band_hz = 6000, .coupling_hz = 20, .noise = 0.004,
                              .hum = 0.003, .dc = 0.01, .wow = 0.003, .flutter = 0.001, .inverted = true,
                              .amplitude = 0.03};

constexpr int kPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;

class RecordingBlocks : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(RecordingBlocks, EveryBlockOfTheTapeComesBackFromItsRecording) {
    const RecordingCase& c = GetParam();
    const std::vector<uint8_t>& tap = turbo_tape();
    const TapeCatalog expected = catalog_tape_bytes(tap.data(), tap.size());
    ASSERT_GE(expected.entries.size(), 2u);

    const std::string wav = scratch_path("blocks.wav");
    ASSERT_TRUE(write_recording(wav, render_tape(tap, c.path, c.rate, kC64PalClock),
                                {c.rate, c.format, c.channels, c.tape_channel}));
    RecordingRead read;
    std::string reason;
    ASSERT_TRUE(read_recording(wav.c_str(), {}, &read, &reason)) << reason;
    std::remove(wav.c_str());
    EXPECT_TRUE(read.tape_signal);
    EXPECT_EQ(read.channel, c.tape_channel);
    if (c.channels > 1) {
        EXPECT_NE(read.channel_note.find(c.tape_channel == 0 ? "left" : "right"), std::string::npos);
    }
    EXPECT_EQ(block_keys(read.catalog), block_keys(expected));
    // Tape time is the recording's: the TAP's own plus the model's run-out.
    EXPECT_NEAR(tape_seconds(read.catalog.total_cycles, kC64PalClock), tape_seconds(expected.total_cycles, kC64PalClock),
                0.25 + 0.01 * tape_seconds(expected.total_cycles, kC64PalClock) * (c.path.wow + c.path.flutter) * 100);
    // An inverted recording is read with the rising edges, unasked.
    EXPECT_EQ(read.settings[read.base].inverted, c.path.inverted);
}

INSTANTIATE_TEST_SUITE_P(
    Cassettes, RecordingBlocks,
    ::testing::Values(RecordingCase{kClean, 22050, kPcm16, 1, 0}, RecordingCase{kClean, 44100, kPcm16, 1, 0},
                      RecordingCase{kClean, 48000, kFloat, 2, 1}, RecordingCase{kClean, 96000, kFlac, 1, 0},
                      RecordingCase{kWorn, 44100, kPcm16, 1, 0}, RecordingCase{kWorn, 96000, kFloat, 1, 0},
                      RecordingCase{kWornInverted, 44100, kPcm16, 2, 0},
                      RecordingCase{kWornInverted, 48000, kFlac, 1, 0},
                      RecordingCase{kWornInverted, 96000, kPcm16, 1, 0},
                      RecordingCase{kHot, 44100, kPcm16, 1, 0}, RecordingCase{kHot, 96000, kFloat, 1, 0},
                      RecordingCase{kDropouts, 44100, kPcm16, 1, 0}, RecordingCase{kDropouts, 48000, kPcm16, 1, 0},
                      RecordingCase{kQuiet, 44100, kPcm16, 1, 0}, RecordingCase{kQuiet, 96000, kFloat, 2, 1}));

}  // namespace
