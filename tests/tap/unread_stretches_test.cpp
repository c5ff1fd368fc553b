// The stretches of tape no block covers, carved out of the runs of pulses
// between pauses.
#include <gtest/gtest.h>

#include <vector>

#include "catalogue/unread_stretches.h"
#include "container/pulse_reader.h"

namespace {

struct StretchCase {
    const char* name;
    std::vector<CoveredSpan> covered;
    std::vector<UnreadStretch> want;  // offset, end, start and end cycles, pulses
};

// One run over bytes 100-1100, a pulse a byte, 100 cycles each: 100,000
// cycles from cycle 10,000; a stretch counts from 20,000 cycles.
const PulseRun kRun = {100, 1100, 10000, 110000, 1000};

TEST(UnreadStretches, CarvedOutOfARun) {
    const StretchCase cases[] = {
        {"no block: the whole run", {}, {{100, 1100, 10000, 110000, 1000}}},
        {"covered whole", {{50, 1200, 5000, 120000}}, {}},
        {"a block in the middle leaves both ends",
         {{400, 700, 40000, 70000}},
         {{100, 400, 10000, 40000, 300}, {700, 1100, 70000, 110000, 400}}},
        {"a gap too short to count", {{100, 550, 10000, 55000}, {600, 1100, 60000, 110000}}, {}},
        {"spans in any order, overlapping",
         {{600, 1100, 60000, 110000}, {100, 300, 10000, 30000}, {250, 350, 25000, 35000}},
         {{350, 600, 35000, 60000, 250}}},
    };
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<UnreadStretch> got = unread_stretches({kRun}, c.covered, 20000);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].offset, c.want[i].offset);
            EXPECT_EQ(got[i].end_offset, c.want[i].end_offset);
            EXPECT_EQ(got[i].start_cycles, c.want[i].start_cycles);
            EXPECT_EQ(got[i].end_cycles, c.want[i].end_cycles);
            EXPECT_EQ(got[i].pulses, c.want[i].pulses);
        }
    }
}

// Runs break at pauses: the pause itself is never unread.
TEST(UnreadStretches, PausesSplitRuns) {
    PulseRuns runs;
    uint64_t cycles = 0;
    size_t offset = 20;
    const auto pulse = [&](uint32_t width, bool long_count) {
        Pulse p;
        p.offset = offset;
        p.cycles = width;
        p.long_count = long_count;
        p.tape_cycles = cycles;
        runs.add(p);
        offset += long_count ? 4 : 1;
        cycles += width;
    };
    for (int i = 0; i < 10; ++i) pulse(400, false);
    pulse(2 * 985248, true);
    for (int i = 0; i < 5; ++i) pulse(400, false);
    ASSERT_EQ(runs.runs().size(), 2u);
    EXPECT_EQ(runs.runs()[0].offset, 20u);
    EXPECT_EQ(runs.runs()[0].end_offset, 30u);
    EXPECT_EQ(runs.runs()[0].pulses, 10u);
    EXPECT_EQ(runs.runs()[1].offset, 34u);
    EXPECT_EQ(runs.runs()[1].start_cycles, 4000u + 2 * 985248);
    EXPECT_EQ(runs.runs()[1].end_cycles, 6000u + 2 * 985248);
}

}  // namespace
