// Loader families read back from tapes their encoders write: Bleepload's
// chains (and their trigger and Special kin), Turbo Tape 64's look-alikes. Every block must come back
// byte for byte (family, kind, places, address, payload CRC-32, check),
// through jitter and slow drift, with no other block and the right files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "container/tap_file.h"
#include "families/own_reader/bleepload.h"
#include "families/two_width/plug_ins.h"
#include "tap/family_test_support.h"
#include "writers/own_reader/bleepload_encoder.h"
#include "writers/two_width/plug_in_encoders.h"
#include "writers/rom/rom_encoder.h"
#include "writers/two_width/turbo_encoder.h"
#include "writers/two_width/turbo_lookalike_encoder.h"

namespace {

const Distortion kBleeploadDistortions[] = {
    {"clean", 0, 0},
    {"jitter", 0.10, 0},
    // A ROM boot file on the same tape stands 10% at most.
    {"drift", 0.02, 0.07, 4000},
};

constexpr size_t kPilotAndSyncPulses = (kBleeploadPilotBytes + 2) * 8;

// A Bleepload chain: a head with its leader, `count` blocks, pauses between
// them or not, the check of block `damaged` (if any) wrong, a trigger.
// One block of a Bleepload chain as it should read back: from where the
// block before ended, its data after its pilot and sync.
void expect_chain_block(Writer* w, LoaderFamily family, BlockKind kind, size_t offset, size_t pilot,
                        uint16_t load, const std::vector<uint8_t>& data, bool damaged, bool continues) {
    ExpectedBlock e;
    e.family = family;
    e.kind = kind;
    e.offset = offset;
    e.data_offset = pilot + kPilotAndSyncPulses;
    e.end_offset = w->here();
    e.has_address = true;
    e.address = load;
    e.has_payload = true;
    e.payload = data;
    e.check = damaged ? CheckState::kFails : CheckState::kFits;
    e.begins_file = !continues;
    e.continues_load = continues;
    w->blocks.push_back(e);
}

void bleepload_chain(Writer* w, size_t count, bool pauses, size_t damaged, bool trigger) {
    w->files.push_back(w->here());
    const uint8_t pilots[] = {kBleeploadHeadPilot, 0x2E, 0x2E, 0x47, 0x47, 0xA3};
    size_t offset = w->here();
    std::vector<uint8_t> p;
    append_bleepload_ones(&p, kBleeploadLeaderPulses);
    w->pulses(p);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && pauses) {
            w->pause(kBleeploadPauseCycles);
            offset = w->here();
        }
        BleeploadBlock block;
        block.pilot = pilots[i % 6];
        block.next_pilot = pilots[(i + 1) % 6];
        block.number = static_cast<uint8_t>(i);
        block.load = static_cast<uint16_t>(i == 0 ? 0x0200 : 0x0C00 + 0x100 * i);
        block.data = random_bytes(i == 0 ? kBleeploadFirstDataBytes : kBleeploadDataBytes, 40 + static_cast<unsigned>(i));
        block.dummies = static_cast<uint8_t>(1 + 2 * (i % 16));
        block.exec = i + 1 == count ? 0x0800 : 0xC741;
        block.damage_check = i == damaged;
        const size_t pilot = w->here();
        p.clear();
        append_bleepload_block(&p, block);
        w->pulses(p);
        expect_chain_block(w, LoaderFamily::kBleepload, BlockKind::kBlock, offset, pilot, block.load, block.data,
                           block.damage_check, i > 0);
        offset = w->here();
    }
    if (!trigger) return;
    const uint16_t addresses[4] = {0x0200, 0x0C00, 0xC200, 0x7000};
    ExpectedBlock e;
    e.family = LoaderFamily::kBleeploadTrigger;
    e.kind = BlockKind::kControl;
    e.offset = e.data_offset = w->here();
    p.clear();
    append_bleepload_trigger(&p, addresses, kBleeploadLeaderPulses);
    w->pulses(p);
    e.end_offset = w->here();
    e.begins_file = false;
    e.continues_load = true;
    e.has_address = false;
    e.has_payload = false;
    w->blocks.push_back(e);
}

// A Bleepload Special chain of `count` sub-blocks from $E000 with pb `pb`,
// its check `damaged` wrong, its trailer of 1 bits.
void special_chain(Writer* w, size_t count, uint8_t pb, size_t damaged) {
    w->files.push_back(w->here());
    size_t offset = w->here();
    std::vector<uint8_t> p;
    append_bleepload_ones(&p, kBleeploadSpecialLeaderPulses);
    w->pulses(p);
    for (size_t i = 0; i < count; ++i) {
        BleeploadSpecialBlock block;
        block.pilot = pb;
        block.number = static_cast<uint8_t>(i);
        block.load = static_cast<uint16_t>(0xE000 + 0x100 * i);
        block.chain_end = static_cast<uint16_t>(0xE000 + 0x100 * count);
        block.data = random_bytes(kBleeploadDataBytes, 90 + static_cast<unsigned>(i));
        block.damage_check = i == damaged;
        const size_t pilot = w->here();
        p.clear();
        append_bleepload_special_block(&p, block);
        if (i + 1 == count) append_bleepload_ones(&p, 930);
        w->pulses(p);
        expect_chain_block(w, LoaderFamily::kBleeploadSpecial, BlockKind::kSubBlock, offset, pilot, block.load, block.data,
                           block.damage_check, i > 0);
        offset = w->here();
    }
}

// A ROM-saved boot file, as the expected blocks of the catalog's own
// reading (not checked here beyond their family and count).
void rom_boot(Writer* w) {
    w->files.push_back(w->here());
    w->pulses(rom_file_pulses(test_program("BOOT", 0x02A7, 93, 7)));
}

constexpr size_t kTurboSyncBytes = 9;

// One block of a two-width family: its pilot and sync, `after_sync` and a
// trailer of $00 bytes. `e` says what it should read as; its places are
// filled in here, its payload the `size` bytes from `data_from`.
void pilot_block(Writer* w, const TwoWidthFamily& row, size_t pilot_bytes, const std::vector<uint8_t>& after_sync,
                 size_t data_from, size_t size, size_t length, ExpectedBlock e) {
    w->files.push_back(w->here());
    e.offset = w->here();
    e.data_offset = e.offset + (pilot_bytes + row.sync_length) * 8;
    e.end_offset = e.data_offset + length * 8;
    e.kind = BlockKind::kBlock;
    e.has_payload = true;
    e.payload.assign(after_sync.begin() + static_cast<long>(data_from),
                     after_sync.begin() + static_cast<long>(data_from + size));
    std::vector<uint8_t> p;
    append_two_width_block(&p, row, pilot_bytes, after_sync.data(), after_sync.size());
    for (size_t i = 0; i < kTurboTrailerBytes; ++i) append_two_width_byte(&p, row, 0);
    w->pulses(p);
    w->blocks.push_back(e);
}

void turbo_pilot_block(Writer* w, size_t pilot_bytes, const std::vector<uint8_t>& after_sync, size_t data_from,
                       size_t size, size_t length, const ExpectedBlock& e) {
    pilot_block(w, kTurboTape64, pilot_bytes, after_sync, data_from, size, length, e);
}

// A look-alike's block from `start`; pilot_block fills in its payload.
ExpectedBlock lookalike(LoaderFamily family, uint16_t start, CheckState check) {
    return expected_block(family, start, {}, check);
}

// $01 first, as a Turbo Tape header: longer or shorter than one.
void anirog(Writer* w, size_t size) {
    const std::vector<uint8_t> data = random_bytes(size, 11);
    turbo_pilot_block(w, kAnirogPilotBytes, anirog_block(0x0801, data), 5, data.size(), 5 + data.size(),
                      lookalike(LoaderFamily::kAnirog, 0x0801, CheckState::kNone));
}

void turbo220(Writer* w) {
    const std::vector<uint8_t> data = random_bytes(500, 12);
    turbo_pilot_block(w, kTurbo220PilotBytes, turbo220_block(0x2000, 0x2010, data), 6, data.size(), 6 + data.size(),
                      lookalike(LoaderFamily::kTurbo220, 0x2000, CheckState::kNone));
}

void lk_avalon(Writer* w, bool damaged) {
    const std::vector<uint8_t> data = random_bytes(700, 13);
    turbo_pilot_block(w, kLkAvalonPilotBytes, lk_avalon_block(0x4000, data, damaged), 5, data.size(),
                      6 + data.size(),
                      lookalike(LoaderFamily::kLkAvalon, 0x4000, damaged ? CheckState::kFails : CheckState::kFits));
}

void american_action(Writer* w) {
    const std::vector<uint8_t> data = random_bytes(400, 14);
    ExpectedBlock e = lookalike(LoaderFamily::kAmericanAction, 0x0801, CheckState::kNone);
    e.has_name = true;
    e.name = "RAMBO II";
    turbo_pilot_block(w, kAmericanActionPilotBytes, american_action_block(0x00, "RAMBO II", 0x0801, data), 13,
                      data.size(), 13 + data.size(), e);
}

// Power Load after its boot file: the data and the bytes read on past it,
// checked together, loading where the boot says. Without that boot the
// same block is a Turbo Tape data block without a header on a tape with
// no Turbo Tape header: an unknown loader's, its bytes after the $00 kept
// as read, up to the trailer's end.
void power_load(Writer* w, bool with_boot, bool damaged) {
    TwoWidthFamily row = kTurboTape64;
    row.zero_pulse = kPowerLoadZeroPulse;
    row.one_pulse = kPowerLoadOnePulse;
    const std::vector<uint8_t> data = random_bytes(900, 17);
    const std::vector<uint8_t> extra = {0x4C, 0x00, 0x10, 0x5E};
    const std::vector<uint8_t> block = power_load_block(data, extra, damaged);
    std::vector<uint8_t> payload = data;
    payload.insert(payload.end(), extra.begin(), extra.end());
    if (!with_boot) {
        ExpectedBlock e;
        e.family = LoaderFamily::kUnknownTurbo;
        e.has_address = false;
        const std::vector<uint8_t> held(block.begin() + 1, block.end());
        pilot_block(w, row, kPowerLoadPilotBytes, block, 1, held.size(), held.size() + 1, e);
        w->blocks.back().kind = BlockKind::kData;
        w->blocks.back().payload.insert(w->blocks.back().payload.end(), kTurboTrailerBytes, 0x00);
        w->blocks.back().end_offset += kTurboTrailerBytes * 8;
        return;
    }
    w->files.push_back(w->here());
    TapeProgram boot = test_program("POWER", 0x02A7, 10, 7);
    boot.body = power_load_boot(0x1000, static_cast<uint16_t>(0x1000 + payload.size()));
    w->pulses(rom_file_pulses(boot));
    w->pause(kSilenceCycles);
    pilot_block(w, row, kPowerLoadPilotBytes, block, 1, payload.size(), payload.size() + 2,
                lookalike(LoaderFamily::kPowerLoad, 0x1000, damaged ? CheckState::kFails : CheckState::kFits));
}

// Microload and Rainbow Arts F1/F2: `lead` bytes before the start address.
void microload(Writer* w, const TwoWidthFamily& row, const std::vector<uint8_t>& lead, bool damaged) {
    const std::vector<uint8_t> data = random_bytes(600, 16);
    const size_t pilot = row.family == LoaderFamily::kMicroload ? kMicroloadPilotBytes : kRainbowArtsPilotBytes;
    ExpectedBlock e = lookalike(row.family, 0x0900, damaged ? CheckState::kFails : CheckState::kFits);
    if (row.family == LoaderFamily::kRainbowArtsF2) {
        e.has_name = true;
        e.name = std::string(lead.begin(), lead.end());
    }
    pilot_block(w, row, pilot, microload_block(lead, 0x0900, data, damaged), lead.size() + 4, data.size(),
                lead.size() + 4 + data.size() + 1, e);
}

// A Turbo Tape 64 file: its header and its data block.
void turbo_tape_file(Writer* w) {
    const TapeProgram program = test_program("TURBO", 0x1000, 600, 15);
    w->files.push_back(w->here());
    const std::vector<uint8_t> header = turbo_header_block(program, kTurboProgramType);
    const std::vector<uint8_t> data = turbo_data_block(program);
    ExpectedBlock h;
    h.family = LoaderFamily::kTurboTape64;
    h.kind = BlockKind::kHeader;
    h.offset = w->here();
    h.data_offset = h.offset + (kTurboHeaderPilotBytes + kTurboSyncBytes) * 8;
    h.end_offset = h.data_offset + header.size() * 8;
    h.has_address = false;
    h.has_payload = true;
    h.payload.assign(header.begin() + 1, header.end());
    h.has_name = true;
    h.name = "TURBO";
    w->pulses(turbo_file_pulses(program));
    ExpectedBlock d;
    d.family = LoaderFamily::kTurboTape64;
    d.kind = BlockKind::kData;
    d.offset = h.end_offset + kTurboTrailerBytes * 8;
    d.data_offset = d.offset + (kTurboDataPilotBytes + kTurboSyncBytes) * 8;
    d.end_offset = d.data_offset + data.size() * 8;
    d.has_address = true;
    d.address = program.load_address;
    d.has_payload = true;
    d.payload = program.body;
    d.check = CheckState::kFits;
    d.begins_file = false;
    d.continues_load = true;
    w->blocks.push_back(h);
    w->blocks.push_back(d);
}

const FamilyCase kCases[] = {
    {"bleepload chain with pauses and trigger",
     [](Writer* w) { bleepload_chain(w, 5, true, 99, true); }},
    {"bleepload chain without pauses, a damaged check, no trigger",
     [](Writer* w) { bleepload_chain(w, 4, false, 2, false); }},
    {"bleepload special chain", [](Writer* w) { special_chain(w, 5, 0x50, 99); }},
    {"bleepload special chain, a damaged check, another pb", [](Writer* w) { special_chain(w, 3, 0xC3, 0); }},
    {"boot file, bleepload with trigger, special",
     [](Writer* w) {
         rom_boot(w);
         w->pause(kSilenceCycles);
         bleepload_chain(w, 3, true, 99, true);
         w->pause(kSilenceCycles);
         special_chain(w, 2, 0x50, 99);
     }},
    {"anirog", [](Writer* w) { anirog(w, 300); }},
    {"anirog, shorter than a turbo tape header", [](Writer* w) { anirog(w, 40); }},
    {"turbo 220", turbo220},
    {"lk avalon", [](Writer* w) { lk_avalon(w, false); }},
    {"lk avalon, a damaged check", [](Writer* w) { lk_avalon(w, true); }},
    {"american action", american_action},
    {"power load after its boot", [](Writer* w) { power_load(w, true, false); }},
    {"power load, a damaged check", [](Writer* w) { power_load(w, true, true); }},
    {"power load without its boot is no turbo tape", [](Writer* w) { power_load(w, false, false); }},
    // Read to where their pulses stop, blocks without a header would run
    // on into the next; its load's pilot and sync begin it.
    {"power load blocks back to back, without their boot",
     [](Writer* w) {
         for (int i = 0; i < 3; ++i) power_load(w, false, false);
     }},
    {"microload", [](Writer* w) { microload(w, kMicroloadRow, {}, false); }},
    {"microload, a damaged check", [](Writer* w) { microload(w, kMicroloadRow, {}, true); }},
    {"rainbow arts f1", [](Writer* w) { microload(w, kRainbowArtsF1Row, {0x03}, false); }},
    {"rainbow arts f1, a damaged check", [](Writer* w) { microload(w, kRainbowArtsF1Row, {0x04}, true); }},
    {"rainbow arts f2", [](Writer* w) { microload(w, kRainbowArtsF2Row, {'A', 'B', '1'}, false); }},
    {"microload and rainbow arts on one tape",
     [](Writer* w) {
         microload(w, kRainbowArtsF1Row, {0x00}, false);
         w->pause(kSilenceCycles);
         microload(w, kMicroloadRow, {}, false);
         w->pause(kSilenceCycles);
         microload(w, kRainbowArtsF2Row, {'X', 'Y', 'Z'}, false);
     }},
    {"turbo tape among its look-alikes",
     [](Writer* w) {
         const std::function<void(Writer*)> files[] = {turbo_tape_file, [](Writer* t) { anirog(t, 300); }, turbo_tape_file, turbo220,
                                                         [](Writer* t) { lk_avalon(t, false); }, american_action,
                                                         turbo_tape_file};
         for (const auto& file : files) {
             if (w->here() > kTapHeaderBytes) w->pause(kSilenceCycles);
             file(w);
         }
     }},
};

class Families : public ::testing::TestWithParam<FamilyTableRow> {};

TEST_P(Families, ReadBackByteForByte) {
    Writer w = write_row(GetParam(), 5);
    const TapeCatalog catalog = catalog_written(&w);
    std::vector<size_t> files;
    for (const CatalogEntry& file : catalog.entries) files.push_back(file.pilot_offset);
    EXPECT_EQ(files, w.files);
    expect_blocks(found_blocks(catalog), w.blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, Families,
                         testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kBleeploadDistortions)),
                         family_row_name);

}  // namespace
