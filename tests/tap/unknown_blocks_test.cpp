// Blocks of loaders no family names, on tapes written pulse by pulse the
// way real tapes showed them: each case lists exactly the files it must
// give, at their pilots' first pulses, and no other. Runs of equal bytes
// inside data, chains of sub-blocks, tones that fade, noise and stray
// pulses give no file of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "decoding/two_width/rows.h"
#include "writers/rom/rom_encoder.h"
#include "tap/distorted_tape.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "writers/two_width/turbo_encoder.h"

namespace {

TwoWidthFamily loader(uint8_t zero, uint8_t one, bool msb_first) {
    TwoWidthFamily family;
    family.zero_pulse = zero;
    family.one_pulse = one;
    family.msb_first = msb_first;
    return family;
}

// $20/$40 most significant bit first, as the loader with $FF $C3 pilots
// writes; $30/$58 least significant first; a long pulse for 0; a slow one.
const TwoWidthFamily kLoaderA = loader(0x20, 0x40, true);
const TwoWidthFamily kLoaderB = loader(0x30, 0x58, false);
const TwoWidthFamily kLoaderC = loader(0x48, 0x1C, true);
const TwoWidthFamily kLoaderE = loader(0x50, 0x80, true);

// Tapes whose pulses are off by up to `jitter` either way, no drift.
using Tape = DistortedTape;

Tape jittered_tape(double jitter, unsigned seed) { return Tape({.label = "jitter", .jitter = jitter}, seed); }

struct Expected {
    size_t offset;          // the file's first pilot pulse
    LoaderFamily family = LoaderFamily::kUnknownTurbo;
};

struct Case {
    const char* label;
    // Writes the tape; returns the files it must give, in tape order.
    std::function<std::vector<Expected>(Tape&)> write;
};

const Case kCases[] = {
    {"two-byte pilots $FF $C3, long and at 512 pulses",
     [](Tape& t) {
         std::vector<Expected> files;
         for (size_t pairs : {size_t{191}, size_t{184}, size_t{32}}) {
             files.push_back({t.here()});
             t.block(kLoaderA, {0xFF, 0xC3}, pairs, 3000);
             t.silence(kSilenceCycles);
         }
         return files;
     }},
    {"pilots of 256 pulses, one byte and one width",
     [](Tape& t) {
         std::vector<Expected> files;
         for (uint8_t pilot : {uint8_t{0xE3}, uint8_t{0x00}, uint8_t{0x02}}) {
             files.push_back({t.here()});
             t.block(kLoaderB, {pilot}, 32, 500);
             t.silence(kSilenceCycles);
         }
         return files;
     }},
    {"a chain of sub-blocks without pilots, some starting with $00 runs",
     [](Tape& t) {
         std::vector<Expected> files = {{t.here()}};
         t.pilot(kLoaderA, {0x00}, 600);
         t.byte(kLoaderA, 0xAA);
         for (int sub = 0; sub < 8; ++sub) {
             t.byte(kLoaderA, static_cast<uint8_t>(0x10 + sub));  // page
             if (sub % 3 == 1) t.bytes(kLoaderA, 0x00, static_cast<size_t>(130 + 100 * sub));
             t.random_bytes(kLoaderA, 256);
             t.byte(kLoaderA, 0x5C);  // check
         }
         t.silence(kSilenceCycles);
         return files;
     }},
    {"runs of 128 to 2,000 equal bytes inside data",
     [](Tape& t) {
         std::vector<Expected> files;
         for (const TwoWidthFamily* family : {&kLoaderA, &kLoaderB, &kLoaderC}) {
             files.push_back({t.here()});
             t.pilot(*family, {0xE3}, 400);
             t.byte(*family, 0x16);
             for (size_t run : {size_t{128}, size_t{2000}, size_t{500}, size_t{300}}) {
                 t.random_bytes(*family, 700);
                 t.bytes(*family, run == 300 ? 0xFF : 0x00, run);
             }
             t.random_bytes(*family, 100);
             t.silence(kSilenceCycles);
         }
         return files;
     }},
    {"a tone that fades into silence, alone and after a block",
     [](Tape& t) {
         for (int i = 0; i < 4000; ++i) t.pulse(0x30);
         for (int i = 0; i < 24; ++i) t.pulse(0x30 + 3 * i);
         t.silence(kSilenceCycles);
         std::vector<Expected> files = {{t.here()}};
         t.block(kLoaderB, {0x00}, 300, 800);
         t.silence(kSilenceCycles);
         for (int i = 0; i < 3000; ++i) t.pulse(0x58);
         for (int i = 0; i < 12; ++i) t.pulse(0x58 - 4 * i);
         t.silence(kSilenceCycles);
         for (int i = 0; i < 3000; ++i) t.pulse(0x28);
         t.silence(kSilenceCycles);
         return files;
     }},
    {"a noise band, broad and narrow, then a block",
     [](Tape& t) {
         std::uniform_int_distribution<int> broad(0x18, 0x70);
         for (int i = 0; i < 200000; ++i) t.raw(static_cast<uint8_t>(broad(t.rng())));
         t.silence(kSilenceCycles);
         std::uniform_int_distribution<int> narrow(0x2C, 0x36);
         for (int i = 0; i < 50000; ++i) t.raw(static_cast<uint8_t>(narrow(t.rng())));
         t.silence(kSilenceCycles);
         std::vector<Expected> files = {{t.here()}};
         t.block(kLoaderA, {0xFF, 0xC3}, 64, 400);
         t.silence(kSilenceCycles);
         return files;
     }},
    // Noise whose width wanders over one broad band, a step at a time: it
    // holds tones of any width for a while and passes between any two,
    // but never jumps between two widths as bits do.
    {"a width wandering over $20-$60, then a block",
     [](Tape& t) {
         for (int step : {1, 2, 3}) {
             std::uniform_int_distribution<int> move(-step, step);
             int width = 0x40;
             for (int i = 0; i < 150000; ++i) {
                 width = std::clamp(width + move(t.rng()), 0x20, 0x60);
                 t.raw(static_cast<uint8_t>(width));
             }
             t.silence(kSilenceCycles);
         }
         std::vector<Expected> files = {{t.here()}};
         t.block(kLoaderB, {0x00}, 300, 800);
         t.silence(kSilenceCycles);
         return files;
     }},
    {"stray pulses inside pilots: added, replaced, out of range",
     [](Tape& t) {
         std::vector<Expected> files;
         for (uint8_t stray : {uint8_t{0x08}, uint8_t{0x60}, uint8_t{0xB0}, uint8_t{0x02}}) {
             files.push_back({t.here()});
             t.pilot(kLoaderA, {0xFF, 0xC3}, 20);
             t.raw(stray);
             t.pilot(kLoaderA, {0xFF, 0xC3}, 150);
             t.raw(stray);
             t.block(kLoaderA, {0xFF, 0xC3}, 10, 600);
             t.silence(kSilenceCycles);
         }
         return files;
     }},
    {"a late lock: the pilot's first pulses stray far, their bits read right",
     [](Tape& t) {
         std::vector<Expected> files;
         for (const TwoWidthFamily* family : {&kLoaderA, &kLoaderB}) {
             for (uint8_t pilot : {uint8_t{0xC3}, uint8_t{0x00}}) {
                 files.push_back({t.here()});
                 // Every other period 22% long, then 16% short: no pulse is
                 // alike to the one sixteen before it.
                 std::vector<uint8_t> pulses;
                 for (int i = 0; i < 30; ++i) append_two_width_byte(&pulses, *family, pilot);
                 for (size_t i = 0; i < pulses.size(); ++i) {
                     t.raw(static_cast<uint8_t>(std::lround(pulses[i] * ((i / 16) % 2 == 0 ? 1.22 : 0.84))));
                 }
                 t.block(*family, {pilot}, 200, 500);
                 t.silence(kSilenceCycles);
             }
         }
         return files;
     }},
    // Each block ends with trailer bytes that no phase of the next pilot
    // reads as its own: where that pilot begins is then certain.
    {"another loader's block straight after, without silence",
     [](Tape& t) {
         std::vector<Expected> files = {{t.here()}};
         t.block(kLoaderA, {0xFF, 0xC3}, 100, 1500);
         t.bytes(kLoaderA, 0x00, 2);
         files.push_back({t.here()});
         t.block(kLoaderE, {0xE3}, 200, 1500);
         t.bytes(kLoaderE, 0xFF, 2);
         files.push_back({t.here()});
         t.block(kLoaderB, {0x00}, 200, 1500);
         t.silence(kSilenceCycles);
         return files;
     }},
    // Loads one after another without silence, each block's pilot as long
    // as a load's (1,024 pulses or more) or not; each block ends in
    // trailer bytes no phase of the next pilot reads as its own. A pilot
    // of one width is followed by two sync bytes: its sync is told only
    // over the eight pulses after the pilot's last.
    {"back-to-back loads of three schemes, pilots over the rule",
     [](Tape& t) {
         std::vector<Expected> files;
         for (int i = 0; i < 3; ++i) {
             files.push_back({t.here()});
             t.block(kLoaderA, {0xFF, 0xC3}, 130, 1200);
             t.bytes(kLoaderA, 0x00, 2);
         }
         t.silence(kSilenceCycles);
         for (int i = 0; i < 3; ++i) {
             files.push_back({t.here()});
             t.block(kLoaderE, {0xE3}, 260, 1200);
             t.bytes(kLoaderE, 0x00, 2);
         }
         t.silence(kSilenceCycles);
         for (int i = 0; i < 3; ++i) {
             files.push_back({t.here()});
             t.pilot(kLoaderB, {0x00}, 300);
             t.byte(kLoaderB, 0x16);
             t.byte(kLoaderB, 0x69);
             t.random_bytes(kLoaderB, 1200);
             t.bytes(kLoaderB, 0xFF, 2);
         }
         t.silence(kSilenceCycles);
         return files;
     }},
    {"back-to-back pilots just over and just under the rule",
     [](Tape& t) {
         std::vector<Expected> files;
         for (size_t pairs : {size_t{65}, size_t{65}, size_t{63}}) {
             if (pairs > 64) files.push_back({t.here()});
             t.block(kLoaderA, {0xFF, 0xC3}, pairs, 900);
             t.bytes(kLoaderA, 0x00, 2);
         }
         t.silence(kSilenceCycles);
         for (size_t count : {size_t{129}, size_t{127}, size_t{129}}) {
             if (count > 128) files.push_back({t.here()});
             t.block(kLoaderE, {0xE3}, count, 900);
             t.bytes(kLoaderE, 0x00, 2);
         }
         t.silence(kSilenceCycles);
         return files;
     }},
    // An IRQ loader's loads one after another: a pilot of the rule's
    // length begins a load; a load behind a pilot of two bytes cannot be
    // told from data, and stays in the load before it.
    {"a homebrew loader's loads back to back, long and two-byte pilots",
     [](Tape& t) {
         std::vector<Expected> files;
         for (size_t count : {size_t{400}, size_t{140}, size_t{2}, size_t{140}}) {
             if (count > 2) files.push_back({t.here()});
             t.pilot(kLoaderC, {0x40}, count);
             t.byte(kLoaderC, 0x5A);
             t.byte(kLoaderC, 0xA5);
             t.random_bytes(kLoaderC, 700);
             t.bytes(kLoaderC, 0xFF, 2);
         }
         t.silence(kSilenceCycles);
         return files;
     }},
    // Runs of the pilot's own byte inside the data, as long as any load's
    // pilot, followed by data that differs from the sync in the last pulse
    // compared: no load of their own. (Data that gives the very sync after
    // such a run cannot be told from a pilot.)
    {"runs of the pilot's own byte inside data",
     [](Tape& t) {
         std::vector<Expected> files;
         files.push_back({t.here()});
         t.pilot(kLoaderB, {0x00}, 300);
         t.byte(kLoaderB, 0x16);
         t.byte(kLoaderB, 0x69);
         for (size_t run : {size_t{130}, size_t{2000}, size_t{600}, size_t{1000}}) {
             t.random_bytes(kLoaderB, 500);
             t.bytes(kLoaderB, 0x00, run);
             t.byte(kLoaderB, 0x16);
             t.byte(kLoaderB, 0x68);
         }
         t.random_bytes(kLoaderB, 100);
         t.silence(kSilenceCycles);
         files.push_back({t.here()});
         t.block(kLoaderE, {0xE3}, 300, 200);
         for (size_t run : {size_t{130}, size_t{2000}, size_t{600}, size_t{1000}}) {
             t.random_bytes(kLoaderE, 500);
             t.bytes(kLoaderE, 0xE3, run);
             t.byte(kLoaderE, 0x17);
         }
         t.random_bytes(kLoaderE, 100);
         t.silence(kSilenceCycles);
         return files;
     }},
    {"a ROM-loaded file, then a block right after its last pulse",
     [](Tape& t) {
         std::vector<Expected> files = {{t.here(), LoaderFamily::kRomLoader}};
         t.raw(rom_file_pulses(test_program("BOOT", 0x0801, 300, 7)));
         files.push_back({t.here()});
         t.block(kLoaderA, {0x00}, 150, 1500);
         t.silence(kSilenceCycles);
         return files;
     }},
};

struct Listed {
    size_t offset;
    LoaderFamily family;
};

bool operator==(const Listed& a, const Listed& b) { return a.offset == b.offset && a.family == b.family; }

void PrintTo(const Listed& l, std::ostream* os) {
    *os << "{" << loader_family_name(l.family) << " @" << l.offset << "}";
}

TEST(UnknownBlocks, EachTapeGivesExactlyItsFiles) {
    for (const Case& c : kCases) {
        for (const double jitter : {0.0, 0.10}) {
            for (unsigned seed = 1; seed <= 2; ++seed) {
                Tape tape = jittered_tape(jitter, seed);
                std::vector<Listed> expected;
                for (const Expected& e : c.write(tape)) expected.push_back({e.offset, e.family});
                const std::vector<uint8_t> bytes = tape.finish();
                const TapeCatalog catalog = catalog_tape_bytes(bytes.data(), bytes.size());
                std::vector<Listed> listed;
                for (const CatalogEntry& entry : catalog.entries) listed.push_back({entry.pilot_offset, entry.family});
                EXPECT_EQ(listed, expected) << c.label << ", jitter " << jitter << ", seed " << seed;
                for (const CatalogEntry& entry : catalog.entries) {
                    if (entry.family != LoaderFamily::kUnknownTurbo) continue;
                    EXPECT_EQ(entry.blocks.size(), 1u) << c.label << " @" << entry.pilot_offset;
                }
            }
        }
    }
}

// A block's places: the pilot from its first pulse to the sync, pulses
// counted through a stray one; the end where the silence starts, or where
// the next loader's pilot does; no payload, no check.
TEST(UnknownBlocks, PlacesOfABlock) {
    Tape tape = jittered_tape(0.05, 3);
    const size_t first = tape.here();
    tape.pilot(kLoaderA, {0xFF, 0xC3}, 40);
    tape.raw(0x09);  // a stray pulse added
    tape.pilot(kLoaderA, {0xFF, 0xC3}, 40);
    const size_t first_sync = tape.here();
    tape.byte(kLoaderA, 0x16);
    tape.random_bytes(kLoaderA, 900);
    const size_t second = tape.here();
    tape.block(kLoaderB, {0x00}, 200, 700);
    const size_t silence = tape.here();
    tape.silence(kSilenceCycles);
    const std::vector<uint8_t> bytes = tape.finish();

    const TapeCatalog catalog = catalog_tape_bytes(bytes.data(), bytes.size());
    ASSERT_EQ(catalog.entries.size(), 2u);
    const TapeBlock& a = catalog.entries[0].blocks.at(0);
    EXPECT_EQ(a.offset, first);
    EXPECT_EQ(a.data_offset, first_sync);
    EXPECT_EQ(a.pilot_pulses, 80u * 16 + 1);
    EXPECT_EQ(a.end_offset, second);
    const TapeBlock& b = catalog.entries[1].blocks.at(0);
    // The first pulse that breaks the pattern: the sync's first bit is a
    // 0, as the pilot's are.
    EXPECT_EQ(b.offset, second);
    EXPECT_EQ(b.data_offset, second + 200 * 8 + 1);
    EXPECT_EQ(b.pilot_pulses, 200u * 8 + 1);
    EXPECT_EQ(b.end_offset, silence);
    for (const TapeBlock* block : {&a, &b}) {
        EXPECT_EQ(block->family, LoaderFamily::kUnknownTurbo);
        EXPECT_EQ(block->kind, BlockKind::kBlock);
        EXPECT_FALSE(block->has_payload);
        EXPECT_FALSE(block->has_address);
        EXPECT_EQ(block->check, CheckState::kNone);
    }
    EXPECT_EQ(catalog.entries[1].end_cycles, catalog.total_cycles - kSilenceCycles);
}

// A block straight after another, without silence, whose pilot's pulses
// are of the first block's long width: the first ends where that pilot
// begins, not where the second's data first misfits it.
TEST(UnknownBlocks, ABlockEndsWhereTheNextPilotBegins) {
    const TwoWidthFamily slow = loader(0x40, 0x70, true);
    for (const double jitter : {0.0, 0.05}) {
        Tape tape = jittered_tape(jitter, 4);
        const size_t first = tape.here();
        tape.block(kLoaderA, {0xFF, 0xC3}, 100, 700);
        tape.bytes(kLoaderA, 0x00, 2);
        const size_t second = tape.here();
        tape.block(slow, {0x00}, 200, 700);
        tape.silence(kSilenceCycles);
        const std::vector<uint8_t> bytes = tape.finish();
        const TapeCatalog catalog = catalog_tape_bytes(bytes.data(), bytes.size());
        ASSERT_EQ(catalog.entries.size(), 2u) << "jitter " << jitter;
        const TapeBlock& a = catalog.entries[0].blocks.at(0);
        const TapeBlock& b = catalog.entries[1].blocks.at(0);
        EXPECT_EQ(a.offset, first) << "jitter " << jitter;
        EXPECT_EQ(b.offset, second) << "jitter " << jitter;
        EXPECT_EQ(a.end_offset, second) << "jitter " << jitter;
        EXPECT_LT(a.end_cycles, b.start_cycles + 1) << "jitter " << jitter;
    }
}

}  // namespace
