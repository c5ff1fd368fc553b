// The loaders whose pilot is a run of single bits (Novaload, Novaload
// Special, Ocean/Imagine F1-F3): our encoder writes a tape after a ROM boot
// file, the catalog reads every block back (family, kind, address, payload's
// CRC-32, check, name) and groups them into files, clean, through jitter and
// drift; a damaged sum reads as fails; each family's blocks are not taken
// for the others'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "writers/bit_pilot/bit_pilot_encoder.h"
#include "model/crc32.h"
#include "writers/rom/rom_encoder.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"

namespace {

std::vector<uint8_t> random_bytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

std::vector<ChainPage> pages_of(std::initializer_list<uint8_t> pages, unsigned seed) {
    std::vector<ChainPage> out;
    for (uint8_t page : pages) {
        out.push_back({page, random_bytes(256, seed++), static_cast<uint8_t>(out.empty() ? 1 : page & 0xA2)});
    }
    return out;
}

struct Expected {
    LoaderFamily family;
    BlockKind kind;
    bool head;  // begins a file
    uint16_t address;
    std::vector<uint8_t> payload;
    CheckState check;
    std::string name;  // empty: none
};

// One case: the pulses after the boot file, each load after a silence, and
// the blocks they hold.
struct Case {
    const char* label;
    std::vector<std::vector<uint8_t>> loads;
    std::vector<Expected> blocks;
};

std::vector<uint8_t> pulses_of(const std::function<void(std::vector<uint8_t>*)>& write) {
    std::vector<uint8_t> pulses;
    write(&pulses);
    return pulses;
}

std::vector<Expected> chain_blocks(LoaderFamily family, const std::vector<ChainPage>& pages,
                                   CheckState check, int failing = -1) {
    std::vector<Expected> out;
    for (size_t i = 0; i < pages.size(); ++i) {
        out.push_back({family, BlockKind::kSubBlock, i == 0, static_cast<uint16_t>(pages[i].page << 8), pages[i].bytes,
                       static_cast<int>(i) == failing ? CheckState::kFails : check, ""});
    }
    return out;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const std::vector<uint8_t> game = random_bytes(700, 1);
    all.push_back({"novaload",
                   {pulses_of([&](auto* out) { append_novaload_file(out, "GAME", 0x0801, game); })},
                   {{LoaderFamily::kNovaload, BlockKind::kBlock, true, 0x0801, game, CheckState::kFits, "GAME"}}});
    all.push_back({"novaload damaged sum",
                   {pulses_of([&](auto* out) { append_novaload_file(out, "GAME", 0x0801, game, 2); })},
                   {{LoaderFamily::kNovaload, BlockKind::kBlock, true, 0x0801, game, CheckState::kFails, "GAME"}}});
    const std::vector<uint8_t> one = random_bytes(1, 2);
    const std::vector<uint8_t> big = random_bytes(5000, 3);
    all.push_back({"novaload no name, two files",
                   {pulses_of([&](auto* out) { append_novaload_file(out, "", 0xC000, one); }),
                    pulses_of([&](auto* out) { append_novaload_file(out, "K", 0x2000, big); })},
                   {{LoaderFamily::kNovaload, BlockKind::kBlock, true, 0xC000, one, CheckState::kFits, ""},
                    {LoaderFamily::kNovaload, BlockKind::kBlock, true, 0x2000, big, CheckState::kFits, "K"}}});
    const std::vector<ChainPage> special = pages_of({0xE0, 0xE1, 0x10, 0x55, 0x02}, 10);
    all.push_back({"novaload special",
                   {pulses_of([&](auto* out) { append_novaload_special_chain(out, special); })},
                   chain_blocks(LoaderFamily::kNovaloadSpecial, special, CheckState::kFits)});
    all.push_back({"novaload special damaged sum",
                   {pulses_of([&](auto* out) { append_novaload_special_chain(out, special, 2); })},
                   chain_blocks(LoaderFamily::kNovaloadSpecial, special, CheckState::kFits, 2)});
    const std::vector<ChainPage> ocean = pages_of({0x01, 0x02, 0xA0, 0xA1, 0x55}, 20);
    for (int variant = 1; variant <= 3; ++variant) {
        static const char* const labels[] = {"ocean f1", "ocean f2", "ocean f3"};
        static const LoaderFamily families[] = {LoaderFamily::kOceanImagineF1, LoaderFamily::kOceanImagineF2,
                                                LoaderFamily::kOceanImagineF3};
        all.push_back({labels[variant - 1],
                       {pulses_of([&](auto* out) { append_ocean_chain(out, variant, ocean); })},
                       chain_blocks(families[variant - 1], ocean, CheckState::kNone)});
    }
    // F3's end is a page of $02 and $02 bytes: a real page 2 whose data
    // starts with $02 bytes is still a page.
    std::vector<ChainPage> twos = pages_of({0x02, 0x03}, 30);
    std::fill(twos[0].bytes.begin(), twos[0].bytes.begin() + 200, 0x02);
    all.push_back({"ocean f3 page of $02 bytes",
                   {pulses_of([&](auto* out) { append_ocean_chain(out, 3, twos); })},
                   chain_blocks(LoaderFamily::kOceanImagineF3, twos, CheckState::kNone)});
    // One tape, three families: each read by its own decoder, in tape order.
    std::vector<Expected> mixed = {
        {LoaderFamily::kNovaload, BlockKind::kBlock, true, 0x0801, game, CheckState::kFits, "GAME"}};
    for (const Expected& e : chain_blocks(LoaderFamily::kOceanImagineF1, ocean, CheckState::kNone)) mixed.push_back(e);
    for (const Expected& e : chain_blocks(LoaderFamily::kNovaloadSpecial, special, CheckState::kFits)) mixed.push_back(e);
    all.push_back({"mixed",
                   {pulses_of([&](auto* out) { append_novaload_file(out, "GAME", 0x0801, game); }),
                    pulses_of([&](auto* out) { append_ocean_chain(out, 1, ocean); }),
                    pulses_of([&](auto* out) { append_novaload_special_chain(out, special); })},
                   mixed});
    return all;
}

struct Distortion {
    const char* label;
    double jitter;  // each pulse off by up to this share either way
    double drift;   // slow speed change, this share at its peak
};

const Distortion kDistortions[] = {{"clean", 0, 0}, {"jitter", 0.10, 0}, {"drift", 0.10, 0.05}};

void append_distorted(std::vector<uint8_t>* tape, const std::vector<uint8_t>& pulses, const Distortion& d,
                      std::mt19937* rng, size_t* count) {
    std::uniform_real_distribution<double> stray(-d.jitter, d.jitter);
    for (uint8_t p : pulses) {
        const double speed = 1 + d.drift * std::sin(static_cast<double>((*count)++) / 4000.0);
        const long value = std::lround(p * speed * (1 + stray(*rng)));
        tape->push_back(static_cast<uint8_t>(std::clamp(value, 1L, 255L)));
    }
}

// A ROM boot file (its pilot reads as 0 bits at these loaders' threshold),
// then the case's loads, each after a silence.
// `starts`: where each load's first pulse lies.
std::vector<uint8_t> make_case_tape(const Case& c, const Distortion& d, unsigned seed, std::vector<size_t>* starts) {
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    std::vector<uint8_t> boot;
    append_rom_program(&boot, test_program("BOOT", 0x0801, 300, seed));
    std::mt19937 rng(seed);
    size_t count = 0;
    // The ROM loader's three widths leave less room: jitter alone.
    append_distorted(&tape, boot, Distortion{"", std::min(d.jitter, 0.08), 0}, &rng, &count);
    for (const std::vector<uint8_t>& load : c.loads) {
        append_long_count(&tape, kSilenceCycles);
        starts->push_back(tape.size());
        append_distorted(&tape, load, d, &rng, &count);
    }
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    return tape;
}

uint32_t crc_of(const std::vector<uint8_t>& bytes) { return crc32_update(0, bytes.data(), bytes.size()); }

TEST(BitPilotFamilies, EncodedBlocksReadBack) {
    for (const Case& c : cases()) {
        for (const Distortion& d : kDistortions) {
            for (unsigned seed = 1; seed <= 2; ++seed) {
                SCOPED_TRACE(std::string(c.label) + ", " + d.label + ", seed " + std::to_string(seed));
                std::vector<size_t> starts;
                const std::vector<uint8_t> tape = make_case_tape(c, d, seed, &starts);
                const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
                ASSERT_GE(catalog.entries.size(), 1u);
                EXPECT_EQ(catalog.entries[0].family, LoaderFamily::kRomLoader);
                std::vector<const TapeBlock*> blocks;
                size_t heads = 0;
                for (size_t f = 1; f < catalog.entries.size(); ++f) {
                    for (size_t b = 0; b < catalog.entries[f].blocks.size(); ++b) {
                        blocks.push_back(&catalog.entries[f].blocks[b]);
                        if (b == 0) ++heads;
                    }
                }
                ASSERT_EQ(blocks.size(), c.blocks.size());
                size_t want_heads = 0;
                size_t file = 0;
                for (size_t i = 0; i < blocks.size(); ++i) {
                    const TapeBlock& got = *blocks[i];
                    const Expected& want = c.blocks[i];
                    SCOPED_TRACE("block " + std::to_string(i));
                    EXPECT_EQ(got.family, want.family);
                    EXPECT_EQ(got.kind, want.kind);
                    EXPECT_EQ(got.start_address, want.address);
                    EXPECT_EQ(got.size, want.payload.size());
                    EXPECT_EQ(got.crc32, crc_of(want.payload));
                    EXPECT_EQ(got.check, want.check);
                    EXPECT_EQ(got.has_name, !want.name.empty() || want.family == LoaderFamily::kNovaload);
                    EXPECT_EQ(got.name, want.name);
                    EXPECT_LE(got.offset, got.data_offset);
                    EXPECT_LT(got.data_offset, got.end_offset);
                    if (want.head) {
                        ++want_heads;
                        ++file;
                        ASSERT_LT(file, catalog.entries.size());
                        EXPECT_EQ(catalog.entries[file].blocks.front().offset, got.offset);
                        ASSERT_LE(want_heads, starts.size());
                        EXPECT_EQ(got.offset, starts[want_heads - 1]);
                    }
                    if (i > 0 && !want.head) {
                        EXPECT_EQ(got.offset, blocks[i - 1]->end_offset) << "sub-blocks follow with no gap";
                    }
                }
                EXPECT_EQ(heads, want_heads);
            }
        }
    }
}

}  // namespace
