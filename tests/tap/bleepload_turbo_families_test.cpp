// Loader families read back from tapes their encoders write: Bleepload's
// chains (and their trigger and Special kin), Turbo Tape 64's look-alikes. Every block must come back
// byte for byte (family, kind, places, address, payload CRC-32, check),
// through jitter and slow drift, with no other block and the right files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "families/own_reader/bleepload.h"
#include "model/crc32.h"
#include "families/two_width/microload.h"
#include "writers/own_reader/bleepload_encoder.h"
#include "writers/two_width/microload_encoder.h"
#include "writers/two_width/turbo_lookalike_encoder.h"
#include "writers/rom/rom_encoder.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "writers/two_width/turbo_encoder.h"

namespace {

struct Distortion {
    const char* label = "clean";
    double jitter = 0;  // each pulse off by up to this share either way
    double drift = 0;   // slow speed change, this share at its peak
};

const Distortion kDistortions[] = {
    {"clean", 0, 0},
    {"jitter", 0.10, 0},
    // A ROM boot file on the same tape stands 10% at most.
    {"drift", 0.02, 0.07},
};

struct ExpectedBlock {
    LoaderFamily family = LoaderFamily::kUnknownTurbo;
    BlockKind kind = BlockKind::kBlock;
    size_t offset = 0, data_offset = 0, end_offset = 0;
    bool has_address = false;
    uint16_t address = 0;
    bool has_payload = false;
    std::vector<uint8_t> payload;
    CheckState check = CheckState::kNone;
    bool continues_load = false;
    bool has_name = false;
    std::string name;
};

// A tape being written: nominal pulses and pauses, the blocks it should
// read back as, and the offsets where files should begin.
struct TapeCase {
    std::vector<uint8_t> bytes;
    std::vector<ExpectedBlock> blocks;
    std::vector<size_t> files;  // offsets of the files' first pilot pulses

    TapeCase() { write_tap_header(&bytes, 1, 0); }
    size_t here() const { return bytes.size(); }
    void pause(uint32_t cycles) { append_long_count(&bytes, cycles); }

    // Each pulse strayed: slow drift over the whole tape, jitter on each.
    std::vector<uint8_t> tape(const Distortion& distortion, unsigned seed) const {
        std::vector<uint8_t> out = bytes;
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> stray(-distortion.jitter, distortion.jitter);
        size_t count = 0;
        for (size_t i = kTapHeaderBytes; i < out.size(); ++i) {
            if (out[i] == 0) {  // a long count: three bytes follow
                i += 3;
                continue;
            }
            const double speed = 1 + distortion.drift * std::sin(static_cast<double>(count++) / 4000.0);
            const long value = std::lround(out[i] * speed * (1 + stray(rng)));
            out[i] = static_cast<uint8_t>(std::clamp(value, 1L, 255L));
        }
        write_tap_header(&out, 1, static_cast<uint32_t>(out.size() - kTapHeaderBytes));
        return out;
    }
};

std::vector<uint8_t> random_bytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

constexpr size_t kPilotAndSyncPulses = (kBleeploadPilotBytes + 2) * 8;

// A Bleepload chain: a head with its leader, `count` blocks, pauses between
// them or not, the check of block `damaged` (if any) wrong, a trigger.
// One block of a Bleepload chain as it should read back: from where the
// block before ended, its data after its pilot and sync.
void expect_chain_block(TapeCase* c, LoaderFamily family, BlockKind kind, size_t offset, size_t pilot,
                        uint16_t load, const std::vector<uint8_t>& data, bool damaged, bool continues) {
    ExpectedBlock e;
    e.family = family;
    e.kind = kind;
    e.offset = offset;
    e.data_offset = pilot + kPilotAndSyncPulses;
    e.end_offset = c->here();
    e.has_address = true;
    e.address = load;
    e.has_payload = true;
    e.payload = data;
    e.check = damaged ? CheckState::kFails : CheckState::kFits;
    e.continues_load = continues;
    c->blocks.push_back(e);
}

void bleepload_chain(TapeCase* c, size_t count, bool pauses, size_t damaged, bool trigger) {
    c->files.push_back(c->here());
    const uint8_t pilots[] = {kBleeploadHeadPilot, 0x2E, 0x2E, 0x47, 0x47, 0xA3};
    size_t offset = c->here();
    append_bleepload_ones(&c->bytes, kBleeploadLeaderPulses);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && pauses) {
            c->pause(kBleeploadPauseCycles);
            offset = c->here();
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
        const size_t pilot = c->here();
        append_bleepload_block(&c->bytes, block);
        expect_chain_block(c, LoaderFamily::kBleepload, BlockKind::kBlock, offset, pilot, block.load, block.data,
                           block.damage_check, i > 0);
        offset = c->here();
    }
    if (!trigger) return;
    const uint16_t addresses[4] = {0x0200, 0x0C00, 0xC200, 0x7000};
    ExpectedBlock e;
    e.family = LoaderFamily::kBleeploadTrigger;
    e.kind = BlockKind::kControl;
    e.offset = e.data_offset = c->here();
    append_bleepload_trigger(&c->bytes, addresses, kBleeploadLeaderPulses);
    e.end_offset = c->here();
    e.continues_load = true;
    c->blocks.push_back(e);
}

// A Bleepload Special chain of `count` sub-blocks from $E000 with pb `pb`,
// its check `damaged` wrong, its trailer of 1 bits.
void special_chain(TapeCase* c, size_t count, uint8_t pb, size_t damaged) {
    c->files.push_back(c->here());
    size_t offset = c->here();
    append_bleepload_ones(&c->bytes, kBleeploadSpecialLeaderPulses);
    for (size_t i = 0; i < count; ++i) {
        BleeploadSpecialBlock block;
        block.pilot = pb;
        block.number = static_cast<uint8_t>(i);
        block.load = static_cast<uint16_t>(0xE000 + 0x100 * i);
        block.chain_end = static_cast<uint16_t>(0xE000 + 0x100 * count);
        block.data = random_bytes(kBleeploadDataBytes, 90 + static_cast<unsigned>(i));
        block.damage_check = i == damaged;
        const size_t pilot = c->here();
        append_bleepload_special_block(&c->bytes, block);
        if (i + 1 == count) append_bleepload_ones(&c->bytes, 930);
        expect_chain_block(c, LoaderFamily::kBleeploadSpecial, BlockKind::kSubBlock, offset, pilot, block.load, block.data,
                           block.damage_check, i > 0);
        offset = c->here();
    }
}

// A ROM-saved boot file, as the expected blocks of the catalog's own
// reading (not checked here beyond their family and count).
void rom_boot(TapeCase* c) {
    c->files.push_back(c->here());
    append_rom_program(&c->bytes, test_program("BOOT", 0x02A7, 93, 7));
}

constexpr size_t kTurboSyncBytes = 9;

// One block of a two-width family: its pilot and sync, `after_sync` and a
// trailer of $00 bytes. `e` says what it should read as; its places are
// filled in here, its payload the `size` bytes from `data_from`.
void pilot_block(TapeCase* c, const TwoWidthFamily& row, size_t pilot_bytes, const std::vector<uint8_t>& after_sync,
                 size_t data_from, size_t size, size_t length, ExpectedBlock e) {
    c->files.push_back(c->here());
    e.offset = c->here();
    e.data_offset = e.offset + (pilot_bytes + row.sync_length) * 8;
    e.end_offset = e.data_offset + length * 8;
    e.kind = BlockKind::kBlock;
    e.has_payload = true;
    e.payload.assign(after_sync.begin() + static_cast<long>(data_from),
                     after_sync.begin() + static_cast<long>(data_from + size));
    append_two_width_block(&c->bytes, row, pilot_bytes, after_sync.data(), after_sync.size());
    for (size_t i = 0; i < kTurboTrailerBytes; ++i) append_two_width_byte(&c->bytes, row, 0);
    c->blocks.push_back(e);
}

void turbo_pilot_block(TapeCase* c, size_t pilot_bytes, const std::vector<uint8_t>& after_sync, size_t data_from,
                       size_t size, size_t length, const ExpectedBlock& e) {
    pilot_block(c, kTurboTape64, pilot_bytes, after_sync, data_from, size, length, e);
}

ExpectedBlock lookalike(LoaderFamily family, uint16_t start, CheckState check) {
    ExpectedBlock e;
    e.family = family;
    e.has_address = true;
    e.address = start;
    e.check = check;
    return e;
}

// $01 first, as a Turbo Tape header: longer or shorter than one.
void anirog(TapeCase* c, size_t size) {
    const std::vector<uint8_t> data = random_bytes(size, 11);
    turbo_pilot_block(c, kAnirogPilotBytes, anirog_block(0x0801, data), 5, data.size(), 5 + data.size(),
                      lookalike(LoaderFamily::kAnirog, 0x0801, CheckState::kNone));
}

void turbo220(TapeCase* c) {
    const std::vector<uint8_t> data = random_bytes(500, 12);
    turbo_pilot_block(c, kTurbo220PilotBytes, turbo220_block(0x2000, 0x2010, data), 6, data.size(), 6 + data.size(),
                      lookalike(LoaderFamily::kTurbo220, 0x2000, CheckState::kNone));
}

void lk_avalon(TapeCase* c, bool damaged) {
    const std::vector<uint8_t> data = random_bytes(700, 13);
    turbo_pilot_block(c, kLkAvalonPilotBytes, lk_avalon_block(0x4000, data, damaged), 5, data.size(),
                      6 + data.size(),
                      lookalike(LoaderFamily::kLkAvalon, 0x4000, damaged ? CheckState::kFails : CheckState::kFits));
}

void american_action(TapeCase* c) {
    const std::vector<uint8_t> data = random_bytes(400, 14);
    ExpectedBlock e = lookalike(LoaderFamily::kAmericanAction, 0x0801, CheckState::kNone);
    e.has_name = true;
    e.name = "RAMBO II";
    turbo_pilot_block(c, kAmericanActionPilotBytes, american_action_block(0x00, "RAMBO II", 0x0801, data), 13,
                      data.size(), 13 + data.size(), e);
}

// Microload and Rainbow Arts F1/F2: `lead` bytes before the start address.
void microload(TapeCase* c, const TwoWidthFamily& row, const std::vector<uint8_t>& lead, bool damaged) {
    const std::vector<uint8_t> data = random_bytes(600, 16);
    const size_t pilot = row.family == LoaderFamily::kMicroload ? kMicroloadPilotBytes : kRainbowArtsPilotBytes;
    ExpectedBlock e = lookalike(row.family, 0x0900, damaged ? CheckState::kFails : CheckState::kFits);
    if (row.family == LoaderFamily::kRainbowArtsF2) {
        e.has_name = true;
        e.name = std::string(lead.begin(), lead.end());
    }
    pilot_block(c, row, pilot, microload_block(lead, 0x0900, data, damaged), lead.size() + 4, data.size(),
                lead.size() + 4 + data.size() + 1, e);
}

// A Turbo Tape 64 file: its header and its data block.
void turbo_tape_file(TapeCase* c) {
    const TapeProgram program = test_program("TURBO", 0x1000, 600, 15);
    c->files.push_back(c->here());
    const std::vector<uint8_t> header = turbo_header_block(program, kTurboProgramType);
    const std::vector<uint8_t> data = turbo_data_block(program);
    ExpectedBlock h;
    h.family = LoaderFamily::kTurboTape64;
    h.kind = BlockKind::kHeader;
    h.offset = c->here();
    h.data_offset = h.offset + (kTurboHeaderPilotBytes + kTurboSyncBytes) * 8;
    h.end_offset = h.data_offset + header.size() * 8;
    h.has_payload = true;
    h.payload.assign(header.begin() + 1, header.end());
    h.has_name = true;
    h.name = "TURBO";
    append_turbo_tape_file(&c->bytes, program);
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
    d.continues_load = true;
    c->blocks.push_back(h);
    c->blocks.push_back(d);
}

struct FamilyCase {
    const char* label;
    std::function<void(TapeCase*)> write;
};

const FamilyCase kCases[] = {
    {"bleepload chain with pauses and trigger",
     [](TapeCase* c) { bleepload_chain(c, 5, true, 99, true); }},
    {"bleepload chain without pauses, a damaged check, no trigger",
     [](TapeCase* c) { bleepload_chain(c, 4, false, 2, false); }},
    {"bleepload special chain", [](TapeCase* c) { special_chain(c, 5, 0x50, 99); }},
    {"bleepload special chain, a damaged check, another pb", [](TapeCase* c) { special_chain(c, 3, 0xC3, 0); }},
    {"boot file, bleepload with trigger, special",
     [](TapeCase* c) {
         rom_boot(c);
         c->pause(kSilenceCycles);
         bleepload_chain(c, 3, true, 99, true);
         c->pause(kSilenceCycles);
         special_chain(c, 2, 0x50, 99);
     }},
    {"anirog", [](TapeCase* c) { anirog(c, 300); }},
    {"anirog, shorter than a turbo tape header", [](TapeCase* c) { anirog(c, 40); }},
    {"turbo 220", turbo220},
    {"lk avalon", [](TapeCase* c) { lk_avalon(c, false); }},
    {"lk avalon, a damaged check", [](TapeCase* c) { lk_avalon(c, true); }},
    {"american action", american_action},
    {"microload", [](TapeCase* c) { microload(c, kMicroloadRow, {}, false); }},
    {"microload, a damaged check", [](TapeCase* c) { microload(c, kMicroloadRow, {}, true); }},
    {"rainbow arts f1", [](TapeCase* c) { microload(c, kRainbowArtsF1Row, {0x03}, false); }},
    {"rainbow arts f1, a damaged check", [](TapeCase* c) { microload(c, kRainbowArtsF1Row, {0x04}, true); }},
    {"rainbow arts f2", [](TapeCase* c) { microload(c, kRainbowArtsF2Row, {'A', 'B', '1'}, false); }},
    {"microload and rainbow arts on one tape",
     [](TapeCase* c) {
         microload(c, kRainbowArtsF1Row, {0x00}, false);
         c->pause(kSilenceCycles);
         microload(c, kMicroloadRow, {}, false);
         c->pause(kSilenceCycles);
         microload(c, kRainbowArtsF2Row, {'X', 'Y', 'Z'}, false);
     }},
    {"turbo tape among its look-alikes",
     [](TapeCase* c) {
         const std::function<void(TapeCase*)> files[] = {turbo_tape_file, [](TapeCase* t) { anirog(t, 300); }, turbo_tape_file, turbo220,
                                                         [](TapeCase* t) { lk_avalon(t, false); }, american_action,
                                                         turbo_tape_file};
         for (const auto& file : files) {
             if (c->here() > kTapHeaderBytes) c->pause(kSilenceCycles);
             file(c);
         }
     }},
};

class Families : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(Families, ReadBackByteForByte) {
    const FamilyCase& fc = kCases[std::get<0>(GetParam())];
    const Distortion& distortion = kDistortions[std::get<1>(GetParam())];
    SCOPED_TRACE(std::string(fc.label) + ", " + distortion.label);
    TapeCase c;
    fc.write(&c);
    const std::vector<uint8_t> tape = c.tape(distortion, 5);
    const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());

    std::vector<TapeBlock> blocks;
    std::vector<size_t> files;
    for (const CatalogEntry& file : catalog.entries) {
        files.push_back(file.pilot_offset);
        for (const TapeBlock& b : file.blocks) {
            if (b.family != LoaderFamily::kRomLoader) blocks.push_back(b);
        }
    }
    EXPECT_EQ(files, c.files);
    ASSERT_EQ(blocks.size(), c.blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const TapeBlock& b = blocks[i];
        const ExpectedBlock& e = c.blocks[i];
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(b.family, e.family);
        EXPECT_EQ(b.kind, e.kind);
        EXPECT_EQ(b.offset, e.offset);
        EXPECT_EQ(b.data_offset, e.data_offset);
        EXPECT_EQ(b.end_offset, e.end_offset);
        EXPECT_EQ(b.has_address, e.has_address);
        if (e.has_address) {
            EXPECT_EQ(b.start_address, e.address);
        }
        EXPECT_EQ(b.has_payload, e.has_payload);
        EXPECT_EQ(b.size, e.payload.size());
        if (e.has_payload) {
            EXPECT_EQ(b.crc32, crc32_update(0, e.payload.data(), e.payload.size()));
        }
        EXPECT_EQ(b.check, e.check);
        EXPECT_EQ(b.continues_load, e.continues_load);
        EXPECT_EQ(b.has_name, e.has_name);
        EXPECT_EQ(b.name, e.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Families,
                         testing::Combine(testing::Range<size_t>(0, std::size(kCases)),
                                          testing::Range<size_t>(0, std::size(kDistortions))),
                         [](const testing::TestParamInfo<std::tuple<size_t, size_t>>& param_info) {
                             std::string name = std::string(kCases[std::get<0>(param_info.param)].label) + "_" +
                                                kDistortions[std::get<1>(param_info.param)].label;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
