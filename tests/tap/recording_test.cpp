// Recordings of tapes our encoders wrote, rendered through the cassette
// model and read back: every block the TAP holds (family, kind, address,
// size, CRC-32) must come back from the sound, whatever the rate, sample
// format, channels, polarity and wear.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "recording/audio_file.h"
#include "recording/edge_reader.h"
#include "recording/recording_reader.h"
#include "recording/tap_pulse_writer.h"
#include "writers/rom/rom_encoder.h"
#include "tap/cassette_model.h"
#include "tap/test_program.h"
#include "catalogue/tape_catalog.h"
#include "writers/two_width/turbo_encoder.h"
#include "families/two_width/plug_ins.h"
#include "writers/tap_to_wave.h"
#include "writers/two_width/plug_in_encoders.h"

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
        EXPECT_EQ(read.channel_note.rfind(c.tape_channel == 0 ? "left of 2" : "right of 2", 0), 0u) << read.channel_note;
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

// A recording whose polarity turns halfway (a tape dubbed from two
// sources): no one setting reads it all, the decoders choose per stretch,
// and every block fits in the TAP it converts to.
TEST(RecordingChoice, EachStretchIsReadWithTheSettingWhoseChecksFit) {
    const MadeTape first = make_turbo_tape({test_program("ONE", 0x2000, 800, 8)});
    const MadeTape second = make_turbo_tape({test_program("TWO", 0x3000, 900, 9)});
    CassettePath worn = kWorn;
    std::vector<float> samples = render_tape(first.bytes, worn, 44100, kC64PalClock);
    worn.inverted = true;
    const std::vector<float> rest = render_tape(second.bytes, worn, 44100, kC64PalClock, 2);
    samples.insert(samples.end(), rest.begin(), rest.end());
    const std::string wav = scratch_path("turned.wav");
    ASSERT_TRUE(write_recording(wav, samples, {}));

    RecordingRead read;
    std::string reason;
    std::vector<uint8_t> converted;
    write_tap_header(&converted, 1, 0);
    const TapBytesSink sink = [&](const uint8_t* data, size_t size) {
        converted.insert(converted.end(), data, data + size);
        return true;
    };
    ASSERT_TRUE(read_recording(wav.c_str(), {}, &read, &reason, sink)) << reason;
    std::remove(wav.c_str());
    ASSERT_FALSE(read.spans.empty());
    std::vector<BlockKey> expected = block_keys(catalog_tape_bytes(first.bytes.data(), first.bytes.size()));
    const std::vector<BlockKey> later = block_keys(catalog_tape_bytes(second.bytes.data(), second.bytes.size()));
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(block_keys(read.catalog), expected);
    // Both polarities were kept, each for its own program.
    const std::vector<CatalogEntry>& files = read.catalog.entries;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_FALSE(read.settings[setting_of_block(read, files[0].blocks.front())].inverted);
    EXPECT_TRUE(read.settings[setting_of_block(read, files[1].blocks.back())].inverted);
    // The TAP written is the one catalogued: the same blocks read from its bytes.
    write_tap_header(&converted, 1, static_cast<uint32_t>(converted.size() - kTapHeaderBytes));
    EXPECT_EQ(block_keys(catalog_tape_bytes(converted.data(), converted.size())), expected);
}

// C16/Plus4 tapes are read in half-waves at the C16's clock: version 2.
TEST(RecordingHalfWaves, AC16TapeReadsBackInHalfWaves) {
    const MadeTape made = make_tape({test_program("PLUS", 0x1001, 300, 11)}, {Machine::kC16, Video::kPal, 2});
    const TapeCatalog expected = catalog_tape_bytes(made.bytes.data(), made.bytes.size());
    ASSERT_FALSE(expected.entries.empty());
    for (const bool inverted : {false, true}) {
        CassettePath path = kWorn;
        path.inverted = inverted;
        const std::string wav = scratch_path("c16.wav");
        ASSERT_TRUE(write_recording(wav, render_tape(made.bytes, path, 48000, machine_clock(Machine::kC16, Video::kPal)), {48000}));
        RecordingOptions options;
        options.machine = Machine::kC16;
        RecordingRead read;
        std::string reason;
        ASSERT_TRUE(read_recording(wav.c_str(), options, &read, &reason)) << reason;
        std::remove(wav.c_str());
        EXPECT_EQ(read.catalog.header.version, 2);
        EXPECT_TRUE(read.catalog.header.c16_signature);
        EXPECT_EQ(read.catalog.machine.machine, Machine::kC16);
        EXPECT_EQ(block_keys(read.catalog), block_keys(expected)) << (inverted ? "inverted" : "upright");
    }
}

// Sound that holds no tape: nothing a family reads, said as such; a file
// cut short is read as far as it goes and said to be cut short.
TEST(RecordingWithoutTape, SilenceNoiseAndTonesHoldNoTapeSignal) {
    const double rate = 44100;
    std::mt19937 rng(3);
    std::normal_distribution<double> hiss(0, 0.2);
    const struct {
        const char* label;
        std::function<float(double)> sample;
    } cases[] = {
        {"silence", [](double) { return 0.0f; }},
        {"hiss", [&](double) { return static_cast<float>(hiss(rng)); }},
        {"a tone", [](double t) { return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * t)); }},
        // Speech-like: a voice's harmonics, its loudness coming and going.
        {"a voice", [](double t) {
             const double pitch = 140 + 30 * std::sin(2 * std::numbers::pi * 0.8 * t);
             double v = 0;
             for (int h = 1; h < 12; ++h) v += std::sin(2 * std::numbers::pi * pitch * h * t) / h;
             return static_cast<float>(0.3 * v * std::max(0.0, std::sin(2 * std::numbers::pi * 3 * t)));
         }},
    };
    for (const auto& c : cases) {
        std::vector<float> samples(static_cast<size_t>(rate * 20));
        for (size_t n = 0; n < samples.size(); ++n) samples[n] = c.sample(static_cast<double>(n) / rate);
        const std::string wav = scratch_path("none.wav");
        ASSERT_TRUE(write_recording(wav, samples, {}));
        RecordingRead read;
        std::string reason;
        ASSERT_TRUE(read_recording(wav.c_str(), {}, &read, &reason)) << c.label << ": " << reason;
        std::remove(wav.c_str());
        EXPECT_FALSE(read.tape_signal) << c.label;
    }
}

TEST(RecordingWithoutTape, ACutShortFileIsReadAsFarAsItGoesAndSaysSo) {
    const std::vector<uint8_t>& tap = turbo_tape();
    const std::string wav = scratch_path("cut.wav");
    ASSERT_TRUE(write_recording(wav, render_tape(tap, kClean, 44100, kC64PalClock), {}));
    std::filesystem::resize_file(wav, std::filesystem::file_size(wav) / 2);
    RecordingRead read;
    std::string reason;
    ASSERT_TRUE(read_recording(wav.c_str(), {}, &read, &reason)) << reason;
    EXPECT_NE(read.warning.find("cut short"), std::string::npos) << read.warning;
    EXPECT_TRUE(read.tape_signal);  // the boot file lies in the first half

    // Not sound at all: the reason, and no reading.
    std::filesystem::resize_file(wav, 30);
    EXPECT_FALSE(read_recording(wav.c_str(), {}, &read, &reason));
    EXPECT_NE(reason.find("cannot read it as a recording"), std::string::npos) << reason;
    std::remove(wav.c_str());
}

TEST(RecordingKind, ARecordingIsToldByItsContent) {
    const std::string wav = scratch_path("kind.tap");  // a recording under a TAP's name
    ASSERT_TRUE(write_recording(wav, std::vector<float>(100), {}));
    EXPECT_TRUE(is_recording_file(wav.c_str()));
    const std::string flac = scratch_path("kind.bin");
    ASSERT_TRUE(write_recording(flac, std::vector<float>(100), {8000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}));
    EXPECT_TRUE(is_recording_file(flac.c_str()));
    const std::vector<uint8_t>& tap = turbo_tape();
    const std::string tap_path = scratch_path("kind.wav");  // a TAP under a recording's name
    ASSERT_TRUE(write_whole_file(tap_path.c_str(), tap));
    EXPECT_FALSE(is_recording_file(tap_path.c_str()));
    for (const std::string& path : {wav, flac, tap_path}) std::remove(path.c_str());
}

// A TAP written as sound by `convert` reads back block for block: the
// pulse before each pause and the one after it keep their falling edges
// (a flat pause lost one of them, and each block's check with it).
TEST(TapAsWave, EveryBlockBetweenPausesComesBackWhole) {
    std::vector<uint8_t> tap;
    write_tap_header(&tap, 1, 0);
    for (size_t speed = 0; speed < kMegaSaveSpeeds; ++speed) {
        append_long_count(&tap, kSilenceCycles);
        append_mega_save_lead_in(&tap, kMegaSaveRows[speed], kMegaSaveLeadInBytes);
        const std::vector<uint8_t> block =
            mega_save_block_bytes(0x0801, test_program("", 0, 300, static_cast<unsigned>(speed)).body, 0x080D, true);
        append_two_width_block(&tap, kMegaSaveRows[speed], kMegaSavePilotBytes, block.data(), block.size());
    }
    append_long_count(&tap, kSilenceCycles);
    write_tap_header(&tap, 1, static_cast<uint32_t>(tap.size() - kTapHeaderBytes));
    const TapeCatalog expected = catalog_tape_bytes(tap.data(), tap.size());
    ASSERT_EQ(expected.entries.size(), kMegaSaveSpeeds);

    const std::string tap_path = scratch_path("as-wave.tap");
    const std::string wav = scratch_path("as-wave.wav");
    ASSERT_TRUE(write_whole_file(tap_path.c_str(), tap));
    std::string reason;
    ASSERT_TRUE(write_tap_as_wave(tap_path.c_str(), wav.c_str(), {}, &reason)) << reason;
    RecordingRead read;
    ASSERT_TRUE(read_recording(wav.c_str(), {}, &read, &reason)) << reason;
    for (const std::string& path : {tap_path, wav}) std::remove(path.c_str());
    EXPECT_EQ(block_keys(read.catalog), block_keys(expected));
    for (const CatalogEntry& entry : read.catalog.entries) EXPECT_EQ(entry.check, CheckState::kFits);
}

}  // namespace
