// The tape commands' time count must agree with the player's meter to the cycle,
// and its name mapping with what the machine shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "writers/rom/demo_programs.h"
#include "model/petscii.h"
#include "model/player_tally.h"
#include "writers/rom/rom_encoder.h"
#include "container/tap_file.h"
#include "tape/buffer_time_meter.h"
#include "catalogue/tape_catalog.h"

namespace {

// Blocks of 64 bytes, so a long count (a zero byte and three count bytes) can be split across two
// feed calls, as the random test below needs.
constexpr size_t kPlayerBlock = 64;

// What the player's meter holds after the whole file went out in blocks.
uint32_t meter_total(const std::vector<uint8_t>& file) {
    BufferTimeMeter meter;
    testing::internal::CaptureStdout();  // the meter prints its time line
    // Feeding starts after the TAP header; the last block is whatever is left, e.g. 100 pulse
    // bytes go out as 64 then 36.
    for (size_t at = kTapHeaderBytes; at < file.size(); at += kPlayerBlock) {
        const size_t n = std::min(kPlayerBlock, file.size() - at);
        feed(&meter, file.data() + at, static_cast<uint32_t>(n));
    }
    testing::internal::GetCapturedStdout();
    return meter.total_cycles;
}

// Builds a version-1 file whose length field is the pulse byte count.
std::vector<uint8_t> tap_of(const std::vector<uint8_t>& pulses) {
    std::vector<uint8_t> file;
    write_tap_header(&file, 1, static_cast<uint32_t>(pulses.size()));
    file.insert(file.end(), pulses.begin(), pulses.end());
    return file;
}

TEST(TapTally, CountsPulsesAndLongCountsAndDropsACutCount) {
    // 0x30 and 0x42 are one-byte pulses of eight cycles per unit, 0x00 0x01 0x02 0x03 is a long
    // count read low byte first as 0x030201, and the closing 0x00 0x09 lacks two count bytes, so
    // it adds nothing.
    const std::vector<uint8_t> file = tap_of({0x30, 0x00, 0x01, 0x02, 0x03, 0x42, 0x00, 0x09});
    const PlayerTally tally = tally_as_player(file.data(), file.size());
    EXPECT_EQ(tally.one_byte_pulses, 2u);
    EXPECT_EQ(tally.long_counts, 1u);
    EXPECT_EQ(tally.total_cycles, 0x30u * 8 + 0x030201u + 0x42u * 8);
}

// Random pulse data rich in long counts, which straddle the player's blocks
// and the end of the file; and enough long counts to wrap 32 bits, where
// the player's meter wraps and the toolbox's 64-bit count goes on.
TEST(TapTally, TotalEqualsThePlayersMeter) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> pulses(static_cast<size_t>(rng() % 3000));
        // About one byte in six is zero, so long counts are frequent and some are cut by the end
        // of the file.
        for (uint8_t& b : pulses) b = rng() % 6 == 0 ? 0 : static_cast<uint8_t>(rng());
        const std::vector<uint8_t> file = tap_of(pulses);
        EXPECT_EQ(static_cast<uint32_t>(tally_as_player(file.data(), file.size()).total_cycles),
                  meter_total(file))
            << "round " << round;
    }
    std::vector<uint8_t> wrapping;
    // Each round adds 0xFFFFFF + 0x56 * 8 = 16777903 cycles; 300 rounds make 5033370900, past
    // 2^32, so only the low 32 bits can match the meter.
    for (int i = 0; i < 300; ++i) wrapping.insert(wrapping.end(), {0x00, 0xFF, 0xFF, 0xFF, 0x56});
    const std::vector<uint8_t> file = tap_of(wrapping);
    const uint64_t total = tally_as_player(file.data(), file.size()).total_cycles;
    EXPECT_EQ(static_cast<uint32_t>(total), meter_total(file));
    EXPECT_EQ(total, 300ull * (0xFFFFFF + 0x56 * 8));
}

TEST(TapTally, TimeReadsLikeThePlayersLine) {
    const struct {
        uint64_t cycles;
        const char* shown;
    } cases[] = {{985247, "0:00"}, {985248, "0:01"}, {60 * 985248, "1:00"}, {0xFFFFFFFFu, "72:39"},
                 {0x100000000u + 985248, "72:40"}, {uint64_t{985248} * 60 * 600, "600:00"}};
    for (const auto& c : cases) EXPECT_EQ(format_tape_time(c.cycles, kTapeCyclesPerSecond), c.shown) << c.cycles;
}

TEST(TapTally, RunningTotalsAtOffsetsMatchWholeCounts) {
    const MadeTape tape = make_tape(demo_programs());
    const TapeCatalog catalog = catalog_tape_bytes(tape.bytes.data(), tape.bytes.size());
    std::vector<uint64_t> at;
    for (const CatalogEntry& entry : catalog.entries) at.push_back(entry.start_cycles);
    ASSERT_EQ(at.size(), tape.pilot_offsets.size());
    for (size_t i = 0; i < at.size(); ++i) {
        // The count passed is a byte offset from the start of the file, TAP header included, so
        // each entry's start time is the tally of everything before its pilot.
        EXPECT_EQ(at[i], tally_as_player(tape.bytes.data(), tape.pilot_offsets[i]).total_cycles) << i;
    }
    // Guards against every start time being zero, which would make the loop above pass trivially.
    EXPECT_GT(at[1], 0u);
}

TEST(TapNames, PetsciiShowsAsTheMachineShowsIt) {
    const struct {
        uint8_t code;
        char shown;
    } cases[] = {{0x41, 'A'}, {0x5A, 'Z'}, {0x30, '0'}, {0x20, ' '}, {0xC1, 'a'}, {0x61, 'a'},
                 {0xA0, ' '}, {0x0D, '?'}, {0x93, '?'}, {0xFF, '?'}};
    for (const auto& c : cases) EXPECT_EQ(petscii_to_ascii(c.code), c.shown) << int{c.code};
    const uint8_t name[] = {0x41, 0x20, 0x42, 0x20, 0xA0, 0x20};
    // Trailing 0x20 and 0xA0 are trimmed, but the space between the letters stays.
    EXPECT_EQ(tape_name_to_ascii(name, sizeof name), "A B");
}

TEST(TapNames, TypedNamesBecomeUpperCasePetscii) {
    TapeProgram p;
    ASSERT_TRUE(set_program_name(&p, "Game 2"));
    // Lower case is raised and the name is padded with 0x20 up to kTapeNameLength.
    const uint8_t expected[kTapeNameLength] = {'G', 'A', 'M', 'E', ' ', '2', 0x20, 0x20,
                                               0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    EXPECT_EQ(0, memcmp(p.name, expected, kTapeNameLength));
    EXPECT_TRUE(set_program_name(&p, "SIXTEEN CHARS OK"));
    // Rejected: more than 16 characters, a character outside the mapping, and a UTF-8 accented
    // letter.
    EXPECT_FALSE(set_program_name(&p, "SEVENTEEN CHARS!!"));
    EXPECT_FALSE(set_program_name(&p, "tilde~"));
    EXPECT_FALSE(set_program_name(&p, "caf\xC3\xA9"));
}

}  // namespace
