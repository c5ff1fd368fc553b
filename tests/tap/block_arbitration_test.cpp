// Which of the blocks that families read side by side give way to a
// block whose check fits: one of another named family that has no check or
// fails its own and whose pilot lies inside it, or that lies within it
// whole, begun after it. Blocks that start at the same pulse and fit their
// own checks both stay: neither holds the other's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/block_arbitration.h"
#include "model/tape_block.h"

namespace {

// One block as the arbitration sees it: only the fields the tests below vary, copied onto a
// TapeBlock before the call.
struct Span {
    LoaderFamily family;
    // A block starting exactly at another's end_offset is not treated as inside it, as the last
    // case below expects.
    size_t offset, end_offset;
    CheckState check;
};

struct ArbitrationCase {
    const char* label;
    std::vector<Span> blocks;
    std::vector<size_t> kept;  // indices into blocks, in order
};

// Every case pairs a first block with a passing check (100 to 900) against a second block that
// differs in family, span or check, so each case tests one rule.
const ArbitrationCase kCases[] = {
    {"a failing look-alike inside a sound block",
     {{LoaderFamily::kAccolade, 100, 900, CheckState::kFits}, {LoaderFamily::kJetload, 300, 500, CheckState::kNone}},
     {0}},
    {"a look-alike whose check fits, inside a sound block begun before it",
     {{LoaderFamily::kAccolade, 100, 900, CheckState::kFits}, {LoaderFamily::kPavloda, 300, 500, CheckState::kFits}},
     {0}},
    {"a block whose check fits, running on past the sound block",
     {{LoaderFamily::kAccolade, 100, 900, CheckState::kFits}, {LoaderFamily::kPavloda, 300, 1500, CheckState::kFits}},
     {0, 1}},
    {"two sound blocks of two families over the same span",
     {{LoaderFamily::kAccolade, 100, 900, CheckState::kFits}, {LoaderFamily::kPavloda, 100, 900, CheckState::kFits}},
     {0, 1}},
    {"two sound blocks from the same pulse, one ending first",
     {{LoaderFamily::kAccolade, 100, 900, CheckState::kFits}, {LoaderFamily::kPavloda, 100, 500, CheckState::kFits}},
     {0, 1}},
    {"a failing block from the same pulse as a sound one",
     {{LoaderFamily::kAccolade, 100, 900, CheckState::kFits}, {LoaderFamily::kPavloda, 100, 500, CheckState::kFails}},
     {0}},
    {"a block of the same family inside",
     {{LoaderFamily::kAccolade, 100, 900, CheckState::kFits}, {LoaderFamily::kAccolade, 300, 500, CheckState::kNone}},
     {0, 1}},
    {"a block of no named family inside",
     {{LoaderFamily::kAccolade, 100, 900, CheckState::kFits}, {LoaderFamily::kUnknownTurbo, 300, 500, CheckState::kNone}},
     {0, 1}},
    {"a block right after the sound one ends",
     {{LoaderFamily::kAccolade, 100, 900, CheckState::kFits}, {LoaderFamily::kJetload, 900, 1200, CheckState::kNone}},
     {0, 1}},
};

TEST(BlockArbitration, LookAlikesGiveWayToSoundBlocks) {
    for (const ArbitrationCase& c : kCases) {
        // Only family, offsets and check are set; every other TapeBlock field keeps its default.
        std::vector<TapeBlock> blocks;
        for (const Span& span : c.blocks) {
            TapeBlock block;
            block.family = span.family;
            block.offset = span.offset;
            block.end_offset = span.end_offset;
            block.check = span.check;
            blocks.push_back(block);
        }
        // The call filters the vector in place, so the survivors are read back from the same
        // vector afterwards.
        drop_weak_look_alikes(&blocks);
        std::vector<size_t> kept;
        for (const TapeBlock& block : blocks) {
            // Each surviving block is mapped back to its case index by family and both offsets,
            // not by check. No two spans in a case share all three, so each survivor yields
            // exactly one index, in the order the survivors appear.
            for (size_t i = 0; i < c.blocks.size(); ++i) {
                if (c.blocks[i].family == block.family && c.blocks[i].offset == block.offset &&
                    c.blocks[i].end_offset == block.end_offset) {
                    kept.push_back(i);
                }
            }
        }
        // EXPECT rather than ASSERT lets every case run, and the label names the one that failed.
        EXPECT_EQ(kept, c.kept) << c.label;
    }
}

}  // namespace

namespace {

// Two families that read the same sync: which reading stays.
struct SyncReading {
    LoaderFamily family;
    // Where the block's data begins after its sync. Two readings with equal data_offset read the
    // same sync; 800 against 808 are different syncs.
    size_t data_offset;
    CheckState check;
};

struct SameSyncCase {
    const char* label;
    SyncReading a, b;
    // Families identify the survivors here, since a and b always differ in family.
    std::vector<LoaderFamily> kept;  // the blocks' families left, in order
};

// When the sync differs or the rival is unnamed (kUnknownTurbo), both readings stay. Two failing
// readings both stay too.
const SameSyncCase kSameSyncCases[] = {
    {"a failing reading of a block another family read whole", {LoaderFamily::kEnigma, 800, CheckState::kNone},
     {LoaderFamily::kFreeload, 800, CheckState::kFails}, {LoaderFamily::kEnigma}},
    {"two failing readings", {LoaderFamily::kEnigma, 800, CheckState::kFails},
     {LoaderFamily::kFreeload, 800, CheckState::kFails}, {LoaderFamily::kEnigma, LoaderFamily::kFreeload}},
    {"a failing reading of another sync", {LoaderFamily::kEnigma, 800, CheckState::kNone},
     {LoaderFamily::kFreeload, 808, CheckState::kFails}, {LoaderFamily::kEnigma, LoaderFamily::kFreeload}},
    // The sound block wins, as above.
    {"a reading whose check fits", {LoaderFamily::kEnigma, 800, CheckState::kNone},
     {LoaderFamily::kFreeload, 800, CheckState::kFits}, {LoaderFamily::kFreeload}},
    {"an unnamed block read whole", {LoaderFamily::kUnknownTurbo, 800, CheckState::kNone},
     {LoaderFamily::kFreeload, 800, CheckState::kFails}, {LoaderFamily::kUnknownTurbo, LoaderFamily::kFreeload}},
};

TEST(BlockArbitration, AFailingReadingGivesWayToAWholeOneOfTheSameSync) {
    for (const SameSyncCase& c : kSameSyncCases) {
        std::vector<TapeBlock> blocks;
        // Both readings share offset 100 and end 900, so only data_offset and check separate them.
        // This keeps the span rules of the first test out of play.
        for (const SyncReading& r : {c.a, c.b}) {
            TapeBlock block;
            block.family = r.family;
            block.offset = 100;
            block.data_offset = r.data_offset;
            block.end_offset = 900;
            block.check = r.check;
            blocks.push_back(block);
        }
        // The first reading is listed before the second, so an expected list of two families also
        // checks that the order is kept.
        drop_weak_look_alikes(&blocks);
        std::vector<LoaderFamily> kept;
        for (const TapeBlock& block : blocks) kept.push_back(block.family);
        EXPECT_EQ(kept, c.kept) << c.label;
    }
}

}  // namespace
