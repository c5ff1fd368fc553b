// Ocean New F1 (both speeds), F2 and F4, Hitload and Mega-Save on tapes our
// encoders write from the formats' facts: every block read back byte for
// byte at its place through jitter and drift, a damaged check reported as
// such, and no loader that shares Freeload's pilot and sync taken for
// another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "families/two_width/plug_ins.h"
#include "families/two_width/ocean_new.h"
#include "tap/family_test_support.h"
#include "writers/two_width/plug_in_encoders.h"
#include "writers/two_width/ocean_new_encoder.h"

namespace {

void write_boot(Writer* w) { w->rom_boot(test_program("", 0x0801, 200, 5)); }

// How a block of the shared-sync loaders ends on tape.
enum class Ending : uint8_t { kPause, kF1StrayPulses, kSpike };

struct SharedSyncBlock {
    uint16_t start;
    size_t size;
    bool damaged = false;
};

// A boot file, then `blocks` as `reading` lays them out at `row`'s widths.
void write_shared_sync(Writer* w, const HeaderReading& reading, const TwoWidthFamily& row, Ending ending,
                       const std::vector<SharedSyncBlock>& blocks, bool padded = true) {
    write_boot(w);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const SharedSyncBlock& b = blocks[i];
        const std::vector<uint8_t> data = random_bytes(b.size, static_cast<unsigned>(40 + i));
        const std::vector<uint8_t> bytes =
            ocean_new_block_bytes(reading, b.start, data, static_cast<uint8_t>(i + 1), b.damaged, padded);
        ExpectedBlock e;
        e.family = reading.family;
        e.address = b.start;
        e.payload = data;
        e.check = b.damaged ? CheckState::kFails : CheckState::kFits;
        w->two_width_block(row, kOceanNewPilotBytes, bytes, e);
        if (ending == Ending::kF1StrayPulses) w->pulses(ocean_new_f1_end_pulses(row));
        if (ending == Ending::kSpike) w->pulses({kOceanNewSpike});
        w->silence();
    }
}

const TwoWidthFamily kF1Fast = with_widths(kFreeload, 0x22, 0x42);
const TwoWidthFamily kF1Slow = with_widths(kOceanNewSlow, 0x35, 0x65);
const TwoWidthFamily kF4 = with_widths(kFreeload, 0x24, 0x44);
const TwoWidthFamily kHitload = with_widths(kOceanNewSlow, 0x34, 0x66);

// Sizes that try F4's filler: part of a page, whole pages, one byte; and
// a block that ends at the top of memory (end address $0000).
const std::vector<SharedSyncBlock> kBlocks = {{0x0801, 700}, {0xC000, 512}, {0x0400, 1}, {0xFF00, 256}};
const std::vector<SharedSyncBlock> kSecondDamaged = {{0x0801, 700}, {0xC000, 512, true}, {0x0400, 1}};

// Mega-Save: blocks with and without the lead-in, the last one flagged so.
void write_mega_save(Writer* w, size_t speed, bool damaged) {
    write_boot(w);
    const TwoWidthFamily& row = kMegaSaveRows[speed];
    const struct {
        uint16_t start;
        size_t size;
        size_t lead_in;
    } blocks[] = {{0x0801, 900, kMegaSaveLeadInBytes}, {0xE000, 256, 0}, {0x0340, 3, 7}};
    for (size_t i = 0; i < 3; ++i) {
        const bool spoil = damaged && i == 1;
        const std::vector<uint8_t> data = random_bytes(blocks[i].size, static_cast<unsigned>(60 + i));
        std::vector<uint8_t> lead_in;
        append_mega_save_lead_in(&lead_in, row, blocks[i].lead_in);
        w->pulses(lead_in);
        ExpectedBlock e;
        e.family = LoaderFamily::kMegaSave;
        e.address = blocks[i].start;
        e.payload = data;
        e.check = spoil ? CheckState::kFails : CheckState::kFits;
        w->two_width_block(row, kMegaSavePilotBytes, mega_save_block_bytes(blocks[i].start, data, 0x080D, i == 2, spoil), e);
        w->silence();
    }
}

// Freeload blocks each followed at once by the next one's pilot: no pause
// tells where a block ends, its check and the pilot do.
void write_freeload_back_to_back(Writer* w) {
    write_boot(w);
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> data = random_bytes(300 + 100 * i, static_cast<unsigned>(80 + i));
        ExpectedBlock e;
        e.family = LoaderFamily::kFreeload;
        e.address = static_cast<uint16_t>(0x2000 + 0x1000 * i);
        e.payload = data;
        e.check = CheckState::kFits;
        w->two_width_block(kFreeload, kOceanNewPilotBytes, ocean_new_block_bytes(kFreeloadReading, e.address, data, 0), e);
    }
    w->silence();
}

const FamilyCase kCases[] = {
    {"OceanNewF1Fast", [](Writer* w) { write_shared_sync(w, kOceanNewF1Reading, kF1Fast, Ending::kF1StrayPulses, kBlocks); }},
    {"OceanNewF1FastPauseOnly", [](Writer* w) { write_shared_sync(w, kOceanNewF1Reading, kF1Fast, Ending::kPause, kBlocks); }},
    {"OceanNewF1Slow", [](Writer* w) { write_shared_sync(w, kOceanNewF1Reading, kF1Slow, Ending::kF1StrayPulses, kBlocks); }},
    {"OceanNewF1DamagedXor", [](Writer* w) { write_shared_sync(w, kOceanNewF1Reading, kF1Fast, Ending::kF1StrayPulses, kSecondDamaged); }},
    {"OceanNewF1SlowDamagedXor", [](Writer* w) { write_shared_sync(w, kOceanNewF1Reading, kF1Slow, Ending::kPause, kSecondDamaged); }},
    {"OceanNewF2", [](Writer* w) { write_shared_sync(w, kOceanNewF2Reading, kF1Fast, Ending::kPause, kBlocks); }},
    {"OceanNewF2DamagedXor", [](Writer* w) { write_shared_sync(w, kOceanNewF2Reading, kF1Fast, Ending::kPause, kSecondDamaged); }},
    {"OceanNewF4", [](Writer* w) { write_shared_sync(w, kOceanNewF4Reading, kF4, Ending::kSpike, kBlocks); }},
    {"OceanNewF4WithoutFiller", [](Writer* w) { write_shared_sync(w, kOceanNewF4Reading, kF4, Ending::kSpike, kBlocks, false); }},
    {"OceanNewF4DamagedXor", [](Writer* w) { write_shared_sync(w, kOceanNewF4Reading, kF4, Ending::kSpike, kSecondDamaged); }},
    {"FreeloadOneDamaged", [](Writer* w) { write_shared_sync(w, kFreeloadReading, kFreeload, Ending::kPause, kSecondDamaged); }},
    {"FreeloadBackToBack", write_freeload_back_to_back},
    {"Hitload", [](Writer* w) { write_shared_sync(w, kHitloadReading, kHitload, Ending::kPause, kSecondDamaged); }},
    {"MegaSaveT1", [](Writer* w) { write_mega_save(w, 0, false); }},
    {"MegaSaveT2", [](Writer* w) { write_mega_save(w, 1, false); }},
    {"MegaSaveT3", [](Writer* w) { write_mega_save(w, 2, false); }},
    {"MegaSaveT4", [](Writer* w) { write_mega_save(w, 3, false); }},
    {"MegaSaveDamagedXor", [](Writer* w) { write_mega_save(w, 1, true); }},
};

class OceanNewMegaSaveFamilies : public ::testing::TestWithParam<FamilyTableRow> {};

// Every block of these families begins a load (ExpectedBlock's default);
// no other block is listed, of another named family or an unknown one.
TEST_P(OceanNewMegaSaveFamilies, ReadBackByteForByte) {
    Writer w = write_row(GetParam(), 3);
    const TapeCatalog catalog = catalog_written(&w);
    expect_blocks(found_blocks(catalog, not_rom), w.blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, OceanNewMegaSaveFamilies,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kDistortions)),
                         family_row_name);

}  // namespace

namespace {

// A family whose shortest pilot is long has its pilots sought one group
// of eight pulses in eight: a block with the shortest pilot its decoder
// takes is still found, from its first pilot pulse, wherever it falls
// against the scan's batches of pulses and the end of its ring (1024 and
// 4096 pulses). Virgin's pilot ($AA) reads the same two pulses later: a
// lock inside it reads the sync at the wrong bit and loses the block.
TEST(PilotSieve, ShortestPilotFoundWhereverItFalls) {
    const std::vector<uint8_t> data = random_bytes(40, 91);
    const struct {
        LoaderFamily family;
        TwoWidthFamily row;
        std::vector<uint8_t> bytes;
    } kinds[] = {
        {LoaderFamily::kFreeload, kFreeload, ocean_new_block_bytes(kFreeloadReading, 0x2000, data, 0)},
        {LoaderFamily::kOceanNewF1, kF1Slow, ocean_new_block_bytes(kOceanNewF1Reading, 0x2000, data, 1)},
        {LoaderFamily::kMegaSave, kMegaSaveRows[1], mega_save_block_bytes(0x2000, data, 0x2000, true)},
        {LoaderFamily::kVirgin, with_widths(kVirginHiTec, 0x21, 0x3B),
         xor_block_bytes(kVirginGroup.layouts[0], test_program("", 0x2000, 40, 92))},
    };
    for (const auto& kind : kinds) {
        for (const size_t around : {size_t{1024}, size_t{4096}}) {
            for (size_t lead = around - 90; lead < around + 10; ++lead) {
                std::vector<uint8_t> tape;
                write_tap_header(&tape, 1, 0);
                // Noise no loader reads, then the block.
                for (size_t i = 0; i < lead; ++i) tape.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0xC0 : 0x0A));
                const size_t block_at = tape.size();
                append_two_width_block(&tape, kind.row, kind.row.min_pilot_bytes, kind.bytes.data(), kind.bytes.size());
                append_long_count(&tape, kSilenceCycles);
                write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
                const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
                ASSERT_EQ(catalog.entries.size(), 1u) << kind.row.name << " lead " << lead;
                EXPECT_EQ(catalog.entries[0].family, kind.family) << kind.row.name << " lead " << lead;
                EXPECT_EQ(catalog.entries[0].pilot_offset, block_at) << kind.row.name << " lead " << lead;
            }
        }
    }
}

}  // namespace
