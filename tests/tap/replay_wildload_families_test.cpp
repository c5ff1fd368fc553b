// Wildload and Action Replay on tapes our encoders write from the formats'
// facts: every block read back byte for byte at its place, through jitter
// and drift, a damaged check reported as such, chains grouped into one
// load, and the families that share their pilot, sync or pulses each
// reading only its own blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "families/two_width/plug_ins.h"
#include "catalogue/tape_catalog.h"
#include "container/tap_file.h"
#include "tap/family_test_support.h"
#include "writers/two_width/plug_in_encoders.h"

namespace {

void write_rom_boot(Writer* w) { w->rom_boot(test_program("BOOT", 0x0801, 300, 99)); }

// A Wildload chain of `subs`, the sub-blocks expected as written; `cut`
// pulses of it kept where a dropout ends it early (0: none), and the sub-block
// it falls in expected as far as read.
void write_wildload(Writer* w, const std::vector<WildloadSubBlock>& subs, size_t strays = 8, size_t cut = 0) {
    std::vector<uint8_t> p;
    append_wildload_chain(&p, subs, kWildloadPilotBytes, strays);
    const size_t pilot = w->here();
    size_t at = pilot + (kWildloadPilotBytes + kWildloadRow.sync_length) * 8;
    const size_t stop = cut == 0 ? SIZE_MAX : pilot + cut;
    for (size_t i = 0; i < subs.size() && at < stop; ++i) {
        ExpectedBlock e;
        e.family = LoaderFamily::kWildload;
        e.kind = BlockKind::kSubBlock;
        e.offset = i == 0 ? pilot : at;
        e.data_offset = at;
        e.begins_file = i == 0;
        e.continues_load = i > 0;
        e.end_offset = at + wildload_sub_block_pulses(subs[i]);
        e.address = subs[i].start;
        e.payload = subs[i].bytes;
        e.check = subs[i].damage_check ? CheckState::kFails : CheckState::kFits;
        if (e.end_offset > stop) {
            // Whole bytes of the data read: the highest ones.
            const size_t read = (stop - at) / 8 - kWildloadHeaderBytes;
            const size_t kept = std::min(read, subs[i].bytes.size());
            e.end_offset = at + (kWildloadHeaderBytes + kept) * 8;
            e.payload.erase(e.payload.begin(), e.payload.end() - static_cast<long>(kept));
            e.address = static_cast<uint16_t>(subs[i].start + subs[i].bytes.size() - kept);
            e.check = CheckState::kFails;
        }
        w->blocks.push_back(e);
        at += wildload_sub_block_pulses(subs[i]);
    }
    if (cut == 0) {
        ExpectedBlock e;
        e.family = LoaderFamily::kWildload;
        e.kind = BlockKind::kControl;
        e.offset = e.data_offset = at;
        e.end_offset = at + kWildloadStopPulses + strays;
        e.begins_file = false;
        e.continues_load = true;
        e.has_address = false;
        e.has_payload = false;
        e.check = CheckState::kNone;
        w->blocks.push_back(e);
    } else {
        p.resize(cut);
    }
    w->pulses(p);
    w->silence();
}

// A chain cut off before its stop block whose checks all fail: its pulses
// are listed as a block of a loader no family names.
void write_unproven_wildload(Writer* w, const std::vector<WildloadSubBlock>& subs) {
    std::vector<uint8_t> p;
    append_wildload_chain(&p, subs, kWildloadPilotBytes, 0);
    p.resize(p.size() - kWildloadStopPulses);
    ExpectedBlock e;
    e.family = LoaderFamily::kUnknownTurbo;
    e.offset = w->here();
    // The pilot's pattern breaks at the sync's second pulse.
    e.data_offset = e.offset + kWildloadPilotBytes * 8 + 1;
    e.end_offset = e.offset + p.size();
    e.has_address = false;
    e.has_payload = false;
    e.check = CheckState::kNone;
    w->blocks.push_back(e);
    w->pulses(p);
    w->silence();
}

std::vector<WildloadSubBlock> wildload_subs(int damaged = -1) {
    std::vector<WildloadSubBlock> subs = {
        {0x0801, random_bytes(300, 1), 0x00, false},
        {0xFFFF, random_bytes(1, 2), 0x37, false},  // the top byte of memory
        {0xC000, random_bytes(256, 3), 0xFF, false},
        {0x0000, random_bytes(2, 4), 0x12, false},
    };
    if (damaged >= 0) subs[static_cast<size_t>(damaged)].damage_check = true;
    return subs;
}

// A Microload or Rainbow Arts block: the same pilot and sync as Wildload's
// at other widths.
void write_microload(Writer* w, const TwoWidthFamily& row, const std::vector<uint8_t>& lead, uint16_t start,
                     size_t size, unsigned seed) {
    const size_t pilot = row.family == LoaderFamily::kMicroload ? kMicroloadPilotBytes : kRainbowArtsPilotBytes;
    ExpectedBlock e;
    e.family = row.family;
    e.address = start;
    e.payload = random_bytes(size, seed);
    e.check = CheckState::kFits;
    if (row.family == LoaderFamily::kRainbowArtsF2) {
        e.has_name = true;
        e.name = std::string(lead.begin(), lead.end());
    }
    const std::vector<uint8_t> bytes = microload_block(lead, start, e.payload);
    e.offset = w->here();
    e.data_offset = e.offset + (pilot + row.sync_length) * 8;
    e.end_offset = e.data_offset + bytes.size() * 8;
    std::vector<uint8_t> p;
    append_two_width_block(&p, row, pilot, bytes.data(), bytes.size());
    w->pulses(p);
    w->silence();
    w->blocks.push_back(e);
}

// An Action Replay save: its header and its data, at the speed named.
void write_action_replay(Writer* w, uint16_t start, const std::vector<uint8_t>& data, uint8_t speed,
                         bool damaged = false) {
    ExpectedBlock header;
    header.family = LoaderFamily::kActionReplay;
    header.kind = BlockKind::kHeader;
    header.offset = w->here();
    header.data_offset = header.offset + kActionReplayLeadPulses - kActionReplayHeaderBytes * 8;
    header.end_offset = header.offset + kActionReplayLeadPulses;
    header.has_address = false;
    header.has_payload = false;
    header.check = CheckState::kNone;
    ExpectedBlock body;
    body.family = LoaderFamily::kActionReplay;
    body.kind = BlockKind::kData;
    body.offset = body.data_offset = header.end_offset;
    body.end_offset = body.offset + data.size() * 8;
    body.begins_file = false;
    body.continues_load = true;
    body.address = start;
    body.payload = data;
    body.check = damaged ? CheckState::kFails : CheckState::kFits;
    std::vector<uint8_t> p;
    append_action_replay_save(&p, start, data, speed, damaged);
    w->pulses(p);
    w->silence();
    w->blocks.push_back(header);
    w->blocks.push_back(body);
}

// Fast data holding what Microload's decoder, reading the same pulses at
// its own nearby widths, takes for a block whose check fits: the save's
// bytes, not a Microload block.
std::vector<uint8_t> data_holding_a_microload_block() {
    std::vector<uint8_t> data = random_bytes(800, 21);
    std::vector<uint8_t> inside(60, kMicroloadRow.pilot_byte);
    for (size_t i = 0; i < kMicroloadRow.sync_length; ++i) inside.push_back(kMicroloadRow.sync[i]);
    const std::vector<uint8_t> fake = microload_block({}, 0x1000, random_bytes(40, 22));
    inside.insert(inside.end(), fake.begin(), fake.end());
    // Near the end, as Microload's blocks end where their size says.
    std::copy(inside.begin(), inside.end(), data.end() - static_cast<long>(inside.size()) - 10);
    return data;
}

const FamilyCase kCases[] = {
    {"Wildload",
     [](Writer* w) {
         write_rom_boot(w);
         write_wildload(w, wildload_subs());
     }},
    {"WildloadNoStrayPulses", [](Writer* w) { write_wildload(w, wildload_subs(), 0); }},
    // The head's check fails: the chain is shown to be Wildload's by the
    // sub-blocks after it.
    {"WildloadDamagedHead", [](Writer* w) { write_wildload(w, wildload_subs(0)); }},
    {"WildloadDamagedLater", [](Writer* w) { write_wildload(w, wildload_subs(2)); }},
    // A dropout in the third sub-block: what was read of it, failing.
    {"WildloadCutShort",
     [](Writer* w) { write_wildload(w, wildload_subs(), 0, (256 + 10) * 8 + (5 + 300 + 1 + 5 + 1 + 1 + 5 + 100) * 8 + 3); }},
    // A good chain, then one whose checks all fail and that ends before its
    // stop block: nothing shows the second is Wildload's.
    {"WildloadUnprovenAfterAGoodChain",
     [](Writer* w) {
         write_wildload(w, wildload_subs());
         std::vector<WildloadSubBlock> damaged = wildload_subs();
         for (WildloadSubBlock& sub : damaged) sub.damage_check = true;
         write_unproven_wildload(w, damaged);
     }},
    {"WildloadAmongMicroloadAndRainbowArts",
     [](Writer* w) {
         write_microload(w, kMicroloadRow, {}, 0x0900, 200, 11);
         write_wildload(w, wildload_subs());
         write_microload(w, kRainbowArtsF1Row, {0x02}, 0x4000, 300, 12);
         write_wildload(w, {{0x2000, random_bytes(40, 13), 0, false}});
         write_microload(w, kRainbowArtsF2Row, {'A', 'B', 'C'}, 0x6000, 50, 14);
     }},
    {"ActionReplay",
     [](Writer* w) {
         write_rom_boot(w);
         write_action_replay(w, 0x0801, random_bytes(3000, 31), kActionReplaySlow);
     }},
    {"ActionReplayFast", [](Writer* w) { write_action_replay(w, 0x0801, random_bytes(5000, 32), kActionReplayFast); }},
    {"ActionReplayDamagedXor",
     [](Writer* w) { write_action_replay(w, 0x0801, random_bytes(700, 33), kActionReplayFast, true); }},
    {"ActionReplaySlowDamagedXor",
     [](Writer* w) { write_action_replay(w, 0xC000, random_bytes(1, 34), kActionReplaySlow, true); }},
    // Two saves in a row, the second up to the top of memory.
    {"ActionReplayTwoSaves",
     [](Writer* w) {
         write_action_replay(w, 0x0801, random_bytes(300, 35), kActionReplayFast);
         write_action_replay(w, 0xFF00, random_bytes(256, 36), kActionReplaySlow);
     }},
    {"ActionReplayFastDataHoldingAMicroloadBlock",
     [](Writer* w) { write_action_replay(w, 0x0801, data_holding_a_microload_block(), kActionReplayFast); }},
};

class ReplayWildloadFamilies : public ::testing::TestWithParam<FamilyTableRow> {};

TEST_P(ReplayWildloadFamilies, ReadBackByteForByte) {
    Writer w = write_row(GetParam(), 3);
    const TapeCatalog catalog = catalog_written(&w);
    expect_blocks(found_blocks(catalog), w.blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplayWildloadFamilies,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kDistortions)),
                         family_row_name);

}  // namespace

namespace {

// A boot file, a Wildload chain, an Action Replay save, then a loader no
// decoder knows: the right files, in tape order, each of its own family.
TEST(ReplayWildloadFamiliesMixed, BootTwoFamiliesAndAnUnknownLoaderInOrder) {
    Writer w(kDistortions[1], 5);
    write_rom_boot(&w);
    write_wildload(&w, wildload_subs());
    write_action_replay(&w, 0x0801, random_bytes(2000, 41), kActionReplayFast);
    const size_t unknown = w.here();
    write_made_up_block(&w, 42);
    const TapeCatalog catalog = catalog_written(&w);
    const size_t action_replay = w.blocks[w.blocks.size() - 2].offset;
    const std::vector<std::pair<LoaderFamily, size_t>> expected = {
        {LoaderFamily::kRomLoader, kTapHeaderBytes},
        {LoaderFamily::kWildload, w.blocks[0].offset},
        {LoaderFamily::kActionReplay, action_replay},
        {LoaderFamily::kUnknownTurbo, unknown},
    };
    EXPECT_EQ(files_of(catalog), expected);
    ASSERT_EQ(catalog.entries.size(), expected.size());
    EXPECT_EQ(catalog.entries[1].blocks.size(), 5u);  // four sub-blocks and the stop block
    EXPECT_EQ(catalog.entries[2].blocks.size(), 2u);  // header and data
}

}  // namespace
