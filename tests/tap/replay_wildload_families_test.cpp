// Wildload and Action Replay on tapes our encoders write from the formats'
// facts: every block read back byte for byte at its place, through jitter
// and drift, a damaged check reported as such, chains grouped into one
// load, and the families that share their pilot, sync or pulses each
// reading only its own blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "action_replay.h"
#include "crc32.h"
#include "encoders/action_replay_encoder.h"
#include "encoders/microload_encoder.h"
#include "encoders/wildload_encoder.h"
#include "microload.h"
#include "scan_events.h"
#include "tap/byte_pilot_encoders.h"
#include "tap/distorted_tape.h"
#include "tap/test_program.h"
#include "tap_file.h"
#include "tape_catalog.h"
#include "wildload.h"

namespace {

struct ExpectedBlock {
    LoaderFamily family = LoaderFamily::kUnknownTurbo;
    BlockKind kind = BlockKind::kBlock;
    size_t offset = 0, data_offset = 0, end_offset = 0;
    bool begins_file = true;
    bool has_payload = true;
    uint16_t address = 0;
    std::vector<uint8_t> payload;
    CheckState check = CheckState::kFits;
};

// Writes the tape pulse by pulse, straying as told, and notes where each
// block the test expects lies (one file byte per pulse: a version 1 tape).
class Writer : public DistortedTape {
public:
    using DistortedTape::DistortedTape;
    std::vector<ExpectedBlock> blocks;
};

void write_rom_boot(Writer* w) {
    std::vector<uint8_t> p;
    append_rom_program(&p, test_program("BOOT", 0x0801, 300, 99));
    w->pulses(p);
    w->silence();
}

std::vector<uint8_t> random_bytes(size_t size, unsigned seed) { return test_program("", 0, size, seed).body; }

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
    header.has_payload = false;
    header.check = CheckState::kNone;
    ExpectedBlock body;
    body.family = LoaderFamily::kActionReplay;
    body.kind = BlockKind::kData;
    body.offset = body.data_offset = header.end_offset;
    body.end_offset = body.offset + data.size() * 8;
    body.begins_file = false;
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

struct FamilyCase {
    const char* label;
    std::function<void(Writer*)> write;
};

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

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.label; }
uint32_t crc_of(const std::vector<uint8_t>& bytes) { return crc32_update(0, bytes.data(), bytes.size()); }

class ReplayWildloadFamilies : public ::testing::TestWithParam<std::tuple<FamilyCase, Distortion>> {};

TEST_P(ReplayWildloadFamilies, ReadBackByteForByte) {
    const FamilyCase& c = std::get<0>(GetParam());
    const Distortion& d = std::get<1>(GetParam());
    Writer w(d, 3);
    c.write(&w);
    const std::vector<uint8_t> tape = w.finish();
    const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
    std::vector<std::pair<const TapeBlock*, bool>> found;  // and whether it begins its file
    for (const CatalogEntry& entry : catalog.entries) {
        for (const TapeBlock& block : entry.blocks) {
            if (block.family != LoaderFamily::kRomLoader) found.emplace_back(&block, &block == &entry.blocks.front());
        }
    }
    ASSERT_EQ(found.size(), w.blocks.size());
    for (size_t i = 0; i < found.size(); ++i) {
        const TapeBlock& b = *found[i].first;
        const ExpectedBlock& e = w.blocks[i];
        SCOPED_TRACE("block " + std::to_string(i) + " at " + hex_offset(b.offset));
        EXPECT_EQ(b.family, e.family);
        EXPECT_EQ(b.kind, e.kind);
        EXPECT_EQ(found[i].second, e.begins_file);
        EXPECT_EQ(b.offset, e.offset);
        EXPECT_EQ(b.data_offset, e.data_offset);
        EXPECT_EQ(b.end_offset, e.end_offset);
        EXPECT_EQ(b.check, e.check);
        EXPECT_EQ(b.has_payload, e.has_payload);
        if (!e.has_payload) continue;
        EXPECT_TRUE(b.has_address);
        EXPECT_EQ(b.start_address, e.address);
        EXPECT_EQ(b.size, e.payload.size());
        EXPECT_EQ(b.crc32, crc_of(e.payload));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReplayWildloadFamilies,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kDistortions)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param).label) + "_" +
                                    std::get<1>(param_info.param).label;
                         });

}  // namespace

namespace {

// A boot file, a Wildload chain, an Action Replay save, then a loader no
// decoder knows: the right files, in tape order, each of its own family.
TEST(ReplayWildloadFamiliesMixed, BootTwoFamiliesAndAnUnknownLoaderInOrder) {
    Writer w(kDistortions[1], 5);
    write_rom_boot(&w);
    write_wildload(&w, wildload_subs());
    write_action_replay(&w, 0x0801, random_bytes(2000, 41), kActionReplayFast);
    // A made-up loader: its own widths, pilot and sync.
    TwoWidthFamily made_up = kFreeload;
    made_up.zero_pulse = 0x30;
    made_up.one_pulse = 0x50;
    made_up.pilot_byte = 0x00;
    made_up.sync[0] = 0xFF;
    made_up.sync[1] = 0x16;
    made_up.sync_length = 2;
    const size_t unknown = w.here();
    std::vector<uint8_t> p;
    const std::vector<uint8_t> body = random_bytes(200, 42);
    append_two_width_block(&p, made_up, 300, body.data(), body.size());
    w.pulses(p);
    w.silence();
    const std::vector<uint8_t> tape = w.finish();
    const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
    std::vector<std::pair<LoaderFamily, size_t>> files;
    for (const CatalogEntry& entry : catalog.entries) files.emplace_back(entry.family, entry.pilot_offset);
    const size_t action_replay = w.blocks[w.blocks.size() - 2].offset;
    const std::vector<std::pair<LoaderFamily, size_t>> expected = {
        {LoaderFamily::kRomLoader, kTapHeaderBytes},
        {LoaderFamily::kWildload, w.blocks[0].offset},
        {LoaderFamily::kActionReplay, action_replay},
        {LoaderFamily::kUnknownTurbo, unknown},
    };
    EXPECT_EQ(files, expected);
    ASSERT_EQ(catalog.entries.size(), expected.size());
    EXPECT_EQ(catalog.entries[1].blocks.size(), 5u);  // four sub-blocks and the stop block
    EXPECT_EQ(catalog.entries[2].blocks.size(), 2u);  // header and data
}

}  // namespace
