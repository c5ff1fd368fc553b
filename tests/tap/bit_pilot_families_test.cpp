// The loaders whose pilot is a run of single bits (Novaload, Novaload
// Special, Ocean/Imagine F1-F3): our encoder writes a tape after a ROM boot
// file, the catalog reads every block back (family, kind, address, payload's
// CRC-32, check, name) and groups them into files, clean, through jitter and
// drift; a damaged sum reads as fails; each family's blocks are not taken
// for the others'.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "tap/family_test_support.h"
#include "writers/bit_pilot/bit_pilot_encoder.h"
#include "writers/rom/rom_encoder.h"

namespace {

std::vector<ChainPage> pages_of(std::initializer_list<uint8_t> pages, unsigned seed) {
    std::vector<ChainPage> out;
    for (uint8_t page : pages) {
        out.push_back({page, random_bytes(256, seed++), static_cast<uint8_t>(out.empty() ? 1 : page & 0xA2)});
    }
    return out;
}

// A block of these families: no places here (the encoders do not say
// them); the test checks where heads and sub-blocks lie on its own.
ExpectedBlock expected(LoaderFamily family, BlockKind kind, bool head, uint16_t address,
                       const std::vector<uint8_t>& payload, CheckState check, const std::string& name) {
    ExpectedBlock e = expected_block(family, address, payload, check);
    e.kind = kind;
    e.begins_file = head;
    e.continues_load = !head;
    // Novaload's files always carry a name, empty or not.
    e.has_name = !name.empty() || family == LoaderFamily::kNovaload;
    e.name = name;
    return e;
}

// One case: the pulses after the boot file, each load after a silence, and
// the blocks they hold.
struct Case {
    const char* label;
    std::vector<std::vector<uint8_t>> loads;
    std::vector<ExpectedBlock> blocks;
};

std::vector<uint8_t> pulses_of(const std::function<void(std::vector<uint8_t>*)>& write) {
    std::vector<uint8_t> pulses;
    write(&pulses);
    return pulses;
}

std::vector<ExpectedBlock> chain_blocks(LoaderFamily family, const std::vector<ChainPage>& pages,
                                   CheckState check, int failing = -1) {
    std::vector<ExpectedBlock> out;
    for (size_t i = 0; i < pages.size(); ++i) {
        out.push_back(expected(family, BlockKind::kSubBlock, i == 0, static_cast<uint16_t>(pages[i].page << 8),
                               pages[i].bytes, static_cast<int>(i) == failing ? CheckState::kFails : check, ""));
    }
    return out;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const std::vector<uint8_t> game = random_bytes(700, 1);
    all.push_back({"novaload",
                   {pulses_of([&](auto* out) { append_novaload_file(out, "GAME", 0x0801, game); })},
                   {expected(LoaderFamily::kNovaload, BlockKind::kBlock, true, 0x0801, game, CheckState::kFits, "GAME")}});
    all.push_back({"novaload damaged sum",
                   {pulses_of([&](auto* out) { append_novaload_file(out, "GAME", 0x0801, game, 2); })},
                   {expected(LoaderFamily::kNovaload, BlockKind::kBlock, true, 0x0801, game, CheckState::kFails, "GAME")}});
    const std::vector<uint8_t> one = random_bytes(1, 2);
    const std::vector<uint8_t> big = random_bytes(5000, 3);
    all.push_back({"novaload no name, two files",
                   {pulses_of([&](auto* out) { append_novaload_file(out, "", 0xC000, one); }),
                    pulses_of([&](auto* out) { append_novaload_file(out, "K", 0x2000, big); })},
                   {expected(LoaderFamily::kNovaload, BlockKind::kBlock, true, 0xC000, one, CheckState::kFits, ""),
                    expected(LoaderFamily::kNovaload, BlockKind::kBlock, true, 0x2000, big, CheckState::kFits, "K")}});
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
    std::vector<ExpectedBlock> mixed = {
        expected(LoaderFamily::kNovaload, BlockKind::kBlock, true, 0x0801, game, CheckState::kFits, "GAME")};
    for (const ExpectedBlock& e : chain_blocks(LoaderFamily::kOceanImagineF1, ocean, CheckState::kNone)) mixed.push_back(e);
    for (const ExpectedBlock& e : chain_blocks(LoaderFamily::kNovaloadSpecial, special, CheckState::kFits)) mixed.push_back(e);
    all.push_back({"mixed",
                   {pulses_of([&](auto* out) { append_novaload_file(out, "GAME", 0x0801, game); }),
                    pulses_of([&](auto* out) { append_ocean_chain(out, 1, ocean); }),
                    pulses_of([&](auto* out) { append_novaload_special_chain(out, special); })},
                   mixed});
    return all;
}

const Distortion kBitPilotDistortions[] = {
    {"clean", 0, 0},
    {"jitter", 0.10, 0},
    {"drift", 0.10, 0.05, 4000},
};

// A ROM boot file (its pilot reads as 0 bits at these loaders' threshold),
// then the case's loads, each after a silence.
// `starts`: where each load's first pulse lies.
std::vector<uint8_t> make_case_tape(const Case& c, const Distortion& d, unsigned seed, std::vector<size_t>* starts) {
    Writer w(d, seed);
    // The ROM loader's three widths leave less room: jitter alone.
    w.pulses(rom_file_pulses(test_program("BOOT", 0x0801, 300, seed)), Distortion{"", std::min(d.jitter, 0.08), 0});
    for (const std::vector<uint8_t>& load : c.loads) {
        w.pause(kSilenceCycles);
        starts->push_back(w.here());
        w.pulses(load);
    }
    return w.finish();
}

TEST(BitPilotFamilies, EncodedBlocksReadBack) {
    for (const Case& c : cases()) {
        for (const Distortion& d : kBitPilotDistortions) {
            for (unsigned seed = 1; seed <= 2; ++seed) {
                SCOPED_TRACE(std::string(c.label) + ", " + d.label + ", seed " + std::to_string(seed));
                std::vector<size_t> starts;
                const std::vector<uint8_t> tape = make_case_tape(c, d, seed, &starts);
                TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
                ASSERT_GE(catalog.entries.size(), 1u);
                EXPECT_EQ(catalog.entries[0].family, LoaderFamily::kRomLoader);
                // Every block after the boot file is one of the case's.
                catalog.entries.erase(catalog.entries.begin());
                const std::vector<FoundBlock> found = found_blocks(catalog, [](const TapeBlock&) { return true; });
                ASSERT_EQ(found.size(), c.blocks.size());
                size_t head = 0;
                for (size_t i = 0; i < found.size(); ++i) {
                    const TapeBlock& got = *found[i].block;
                    SCOPED_TRACE("block " + std::to_string(i));
                    expect_reads_as(found[i], c.blocks[i]);
                    EXPECT_LE(got.offset, got.data_offset);
                    EXPECT_LT(got.data_offset, got.end_offset);
                    if (c.blocks[i].begins_file) {
                        ASSERT_LT(head, starts.size());
                        EXPECT_EQ(got.offset, starts[head++]);
                    } else if (i > 0) {
                        EXPECT_EQ(got.offset, found[i - 1].block->end_offset) << "sub-blocks follow with no gap";
                    }
                }
            }
        }
    }
}

}  // namespace
