// Cyberload's later stages on whole tapes our encoders write from the
// format's facts: the boot file, an F1 chain holding loader 2, an F2 file
// holding loader 3, a run of F3 sub-blocks, an F2 file holding loader 4,
// then F4 files. Each stage is read only with what the stage before
// named; every block is read back at its place, through jitter and drift,
// and each F2 file, each run of F3 sub-blocks and each F4 file begins a
// file of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "families/boot_keyed/cyberload.h"
#include "families/boot_keyed/cyberload_loaders.h"
#include "tap/family_test_support.h"
#include "writers/boot_keyed/cyberload_encoder.h"

namespace {

constexpr uint8_t kF1Pilot = 0xE3;
constexpr uint8_t kF1Sync = 0x8E;
constexpr uint16_t kLoader3Address = 0xC000;
constexpr uint16_t kLoader4Address = 0xC800;

enum class Loader2 : uint8_t { kEnciphered, kSingleKey, kAreaPastItsEnd };

struct ChainCase {
    uint16_t f1_timer = 0x1F0;
    Loader2 loader2 = Loader2::kEnciphered;
    CyberloadLoaderCode f2 = {0x1F0, 0x40, 0x5A};
    uint8_t key1 = kCyberloadDefaultKey1;
    uint8_t key2 = kCyberloadDefaultKey2;
    // Loader 3 names F3's parameters (and F4's pilot); without, F3 reads
    // as F2 does.
    bool loader3_names = true;
    CyberloadLoaderCode f3 = {0x1F0, 0x0F, 0xCC};
    // Loader 4 names F4's; without, F4 reads at F2's speed with loader 3's
    // pilot.
    bool loader4 = true;
    CyberloadLoaderCode f4 = {0x1F0, 0xEC, 0x96};
    // The sync the F4 files are written with, where not loader 4's.
    uint8_t f4_sync = 0;
    CyberloadF4Header form = CyberloadF4Header::kPlain;
    // What each F3 sub-block's bytes XOR to.
    std::vector<uint8_t> f3_xors = {0, 0, 0};
};

BitTiming timing_of(uint16_t timer) {
    BitTiming timing;
    EXPECT_TRUE(cyberload_timing(timer, &timing)) << timer;
    return timing;
}

// One block as written: its places from `base`, what it should read as.
void note(Writer* w, size_t base, const CyberloadPlaces& at, ExpectedBlock e) {
    place_block(&e, base, at);
    w->blocks.push_back(std::move(e));
}

void write_boot_and_f1(Writer* w, const ChainCase& c) {
    const TapeProgram boot = test_program("CYBER", 0x0801, 180, 2);
    w->rom_boot(cyberload_boot_header(boot, c.f1_timer, kF1Pilot, kF1Sync), cyberload_boot_body(180));
    std::vector<uint8_t> loader2;
    switch (c.loader2) {
    case Loader2::kEnciphered:
        loader2 = cyberload_loader2(c.f2, c.key1, c.key2);
        break;
    case Loader2::kSingleKey:
        loader2 = cyberload_loader2_single_key(c.f2, c.key1);
        break;
    case Loader2::kAreaPastItsEnd:
        loader2 = cyberload_loader2(c.f2, c.key1, c.key2, 150, 200);
        break;
    }
    const std::vector<CyberloadFile> files = {{0x2D, loader2}, {0x10, random_bytes(400, 71)}};
    std::vector<uint8_t> p;
    const std::vector<CyberloadPlaces> at = append_cyberload_chain(&p, timing_of(c.f1_timer), kF1Pilot, kF1Sync, files);
    const size_t base = w->here();
    ExpectedBlock first = expected_block(LoaderFamily::kCyberloadF1, kCyberloadLoader2Address, loader2);
    note(w, base, at[0], first);
    const uint16_t second_at = static_cast<uint16_t>(kCyberloadLoader2Address + loader2.size() + files[1].offset);
    ExpectedBlock second = expected_block(LoaderFamily::kCyberloadF1, second_at, files[1].data);
    second.begins_file = false;
    second.continues_load = true;
    note(w, base, at[1], second);
    w->pulses(p);
    w->silence();
}

void write_f2(Writer* w, const ChainCase& c, uint16_t address, const std::vector<uint8_t>& data) {
    const uint8_t key2 = c.loader2 == Loader2::kSingleKey ? 0 : c.key2;
    std::vector<uint8_t> p;
    const CyberloadPlaces at =
        append_cyberload_f2_file(&p, timing_of(c.f2.timer_cycles), c.f2.pilot, c.f2.sync, c.key1, key2, address, data);
    note(w, w->here(), at, expected_block(LoaderFamily::kCyberloadF2, address, data));
    w->pulses(p);
    w->silence();
}

// Three sub-blocks, the last after a short pause: one run.
void write_f3_run(Writer* w, const ChainCase& c) {
    const CyberloadLoaderCode& f3 = c.loader3_names ? c.f3 : c.f2;
    const BitTiming timing = timing_of(f3.timer_cycles);
    const uint16_t starts[] = {0x0800, 0x0900, 0x2000};
    const size_t sizes[] = {256, 100, 1};
    for (size_t i = 0; i < c.f3_xors.size(); ++i) {
        const std::vector<uint8_t> data = random_bytes(sizes[i % 3], static_cast<unsigned>(80 + i));
        std::vector<uint8_t> p;
        const CyberloadPlaces at =
            append_cyberload_f3_sub_block(&p, timing, f3.pilot, f3.sync, starts[i % 3], data, c.f3_xors[i]);
        const uint8_t x = c.f3_xors[i];
        ExpectedBlock e = expected_block(LoaderFamily::kCyberloadF3, starts[i % 3], data,
                                   x == 0 || x == kCyberloadF3AlsoFits ? CheckState::kFits : CheckState::kFails);
        e.kind = BlockKind::kSubBlock;
        e.begins_file = i == 0;
        note(w, w->here(), at, e);
        w->pulses(p);
        if (i + 1 == c.f3_xors.size()) w->silence();
        if (i == 1) w->pause(20000);
    }
}

void write_f4_files(Writer* w, const ChainCase& c) {
    const CyberloadLoaderCode& speed = c.loader4 ? c.f4 : c.f2;
    const uint8_t pilot = c.loader4 ? c.f4.pilot : c.loader3_names ? c.f3.pilot : c.f2.pilot;
    const uint8_t sync = c.f4_sync != 0 ? c.f4_sync : c.loader4 ? c.f4.sync : 0xAA;
    // The first file's data begin with bytes that let more than one
    // header form's check fit.
    std::vector<uint8_t> level = random_bytes(700, 91);
    level[0] = level[1] = level[2] = 0;
    const CyberloadF4File files[] = {
        {"LEVEL 1", 0x2000, level},
        {"LEVEL 2", 0x4000, random_bytes(256, 92), 0x0180, 0xAA},
        {"END", 0x0400, random_bytes(1, 93)},
    };
    BitTiming timing = timing_of(speed.timer_cycles);
    for (const CyberloadF4File& file : files) {
        std::vector<uint8_t> p;
        const CyberloadPlaces at = append_cyberload_f4_file(&p, timing, pilot, sync, c.form, file);
        ExpectedBlock e = expected_block(LoaderFamily::kCyberloadF4, file.start, file.data, CheckState::kFits);
        e.has_name = true;
        e.name = file.name;
        note(w, w->here(), at, e);
        w->pulses(p);
        w->silence();
    }
}

void write_chain(Writer* w, const ChainCase& c) {
    write_boot_and_f1(w, c);
    write_f2(w, c, kLoader3Address, c.loader3_names ? cyberload_stage_loader(c.f3) : random_bytes(300, 72));
    write_f3_run(w, c);
    if (c.loader4) write_f2(w, c, kLoader4Address, cyberload_stage_loader(c.f4, 400));
    write_f4_files(w, c);
}

// After the chain, an F4 file the tape's end cuts in its second piece:
// listed as far as its whole bytes go, failing.
void write_chain_cut_short(Writer* w) {
    const ChainCase c;
    write_chain(w, c);
    const CyberloadF4File file = {"CUT", 0x6000, random_bytes(600, 94)};
    std::vector<uint8_t> p;
    const CyberloadPlaces at =
        append_cyberload_f4_file(&p, timing_of(c.f4.timer_cycles), c.f4.pilot, c.f4.sync, c.form, file);
    constexpr size_t kWholeBytes = 21 + 256 + 1 + 43;
    p.resize(at.data_offset + kWholeBytes * 8 + 3);
    ExpectedBlock e = expected_block(LoaderFamily::kCyberloadF4, file.start,
                               std::vector<uint8_t>(file.data.begin(), file.data.begin() + 256 + 43),
                               CheckState::kFails);
    e.has_name = true;
    e.name = file.name;
    CyberloadPlaces whole = at;
    whole.end_offset = at.data_offset + kWholeBytes * 8;
    note(w, w->here(), whole, e);
    w->pulses(p);
}

ChainCase with(void (*change)(ChainCase*)) {
    ChainCase c;
    change(&c);
    return c;
}

const ChainCase kPlainF4 = {};
const ChainCase kThresholdF4 = with([](ChainCase* c) {
    c->f2 = {0x260, 0x33, 0x66};  // another speed than F1's
    c->key1 = 0x9E;
    c->key2 = 0x17;
    c->f3 = {0x260, 0x0F, 0xCC};
    c->f4 = {0x1F0, 0x73, 0x99};
    c->form = CyberloadF4Header::kThreshold;
});
const ChainCase kFlaggedF4 = with([](ChainCase* c) {
    c->f3 = {0x3C8, 0x0F, 0xCC};
    c->f4 = {0x260, 0xEC, 0x3C};
    c->f4_sync = 0x55;  // one of the F4 loaders' syncs, not loader 4's own
    c->form = CyberloadF4Header::kFlagged;
});
const ChainCase kSingleKey = with([](ChainCase* c) {
    c->f1_timer = 0x158;
    c->loader2 = Loader2::kSingleKey;
    c->key1 = 0x3D;
    c->f2 = {0x158, 0x40, 0x5A};
    c->f3 = {0x158, 0x0F, 0xCC};
    c->f4 = {0x158, 0xEC, 0x96};
});
const ChainCase kSharedPilot = with([](ChainCase* c) { c->f2 = {0x1F0, kF1Pilot, kF1Sync}; });
const ChainCase kF3CheckFails = with([](ChainCase* c) { c->f3_xors = {0, 0x5C, 0}; });
const ChainCase kF3CheckGivesFour = with([](ChainCase* c) { c->f3_xors = {kCyberloadF3AlsoFits, 0, 4}; });
const ChainCase kAreaPastItsEnd = with([](ChainCase* c) { c->loader2 = Loader2::kAreaPastItsEnd; });
const ChainCase kNoLoader4 = with([](ChainCase* c) { c->loader4 = false; });
const ChainCase kLoader3NamesNothing = with([](ChainCase* c) {
    c->loader3_names = false;
    c->loader4 = false;
});

const FamilyCase kCases[] = {
    {"F4PlainHeader", [](Writer* w) { write_chain(w, kPlainF4); }},
    {"F4HeaderWithThreshold", [](Writer* w) { write_chain(w, kThresholdF4); }},
    {"F4HeaderWithFlag", [](Writer* w) { write_chain(w, kFlaggedF4); }},
    {"Loader2WithOneKeyAndPlainF2Data", [](Writer* w) { write_chain(w, kSingleKey); }},
    {"F2SharesF1sPilotAndSync", [](Writer* w) { write_chain(w, kSharedPilot); }},
    {"F3CheckFails", [](Writer* w) { write_chain(w, kF3CheckFails); }},
    {"F3CheckGivesFour", [](Writer* w) { write_chain(w, kF3CheckGivesFour); }},
    {"Loader2AreaRunsPastItsEnd", [](Writer* w) { write_chain(w, kAreaPastItsEnd); }},
    {"NoLoader4", [](Writer* w) { write_chain(w, kNoLoader4); }},
    {"Loader3NamesNothing", [](Writer* w) { write_chain(w, kLoader3NamesNothing); }},
    {"F4FileCutShort", write_chain_cut_short},
};

bool cyberload(const TapeBlock& block) {
    return block.family == LoaderFamily::kCyberloadF1 || block.family == LoaderFamily::kCyberloadF2 ||
           block.family == LoaderFamily::kCyberloadF3 || block.family == LoaderFamily::kCyberloadF4;
}

class CyberloadStages : public ::testing::TestWithParam<FamilyTableRow> {};

TEST_P(CyberloadStages, ReadBackStageByStage) {
    Writer w = write_row(GetParam(), 7);
    const TapeCatalog catalog = catalog_written(&w);
    expect_blocks(found_blocks(catalog, cyberload), w.blocks);
    // Nothing else listed: no unknown blocks in the later stages' pulses.
    for (const CatalogEntry& entry : catalog.entries) {
        EXPECT_TRUE(entry.family == LoaderFamily::kRomLoader || cyberload(entry.blocks.front()))
            << loader_family_name(entry.family) << " at " << hex_offset(entry.pilot_offset);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CyberloadStages,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kDistortions)),
                         family_row_name);

}  // namespace
