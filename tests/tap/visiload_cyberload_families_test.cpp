// Visiload and Cyberload F1, whose parameters the boot file carries, on
// tapes our encoders write from the formats' facts: every block read back
// byte for byte at its place, through jitter and drift; each chain one
// file; a block cut short reported as failing; nothing named where the
// boot file does not carry the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "container/tap_file.h"
#include "decoding/detector.h"
#include "tap/family_test_support.h"
#include "writers/two_width/byte_pilot_encoder.h"
#include "writers/boot_keyed/cyberload_encoder.h"
#include "writers/boot_keyed/visiload_encoder.h"

namespace {

// A chain's block the tape's end cuts: listed with its first `bytes`
// bytes, ending at `end_offset`, its check failing.
ExpectedBlock cut_short(ExpectedBlock e, size_t bytes, size_t end_offset) {
    e.payload.resize(bytes);
    e.end_offset = end_offset;
    e.check = CheckState::kFails;
    return e;
}

// A chain's pulses as far as `cut_pulses`, where the tape ends, and a
// silence.
void write_up_to(Writer* w, std::vector<uint8_t> p, size_t cut_pulses) {
    if (cut_pulses < p.size()) p.resize(cut_pulses);
    w->pulses(p);
    w->silence();
}

// --- Visiload ---

void visiload_boot(Writer* w, size_t type, const VisiloadFraming& framing) {
    TapeProgram boot = test_program("VISI", 0x02A7, 0, 1);
    boot.body = visiload_boot_data(type, framing);
    w->rom_boot(header_block(boot), boot.body);
}

// The chain's blocks as written; `cut_pulses` (if any) drops the tape
// after that many of the chain's pulses, the last block then listed as
// far as its whole bytes reach.
void visiload_chain(Writer* w, size_t type, VisiloadFraming framing, const std::vector<VisiloadBlock>& blocks,
                    size_t cut_pulses = SIZE_MAX, size_t pilot_bytes = kVisiloadPilotBytes) {
    std::vector<uint8_t> p;
    const VisiloadFraming boot_framing = framing;
    const std::vector<VisiloadPlaces> places =
        append_visiload_chain(&p, kVisiloadTypes[type].timing, &framing, blocks, pilot_bytes);
    const size_t base = w->here();
    w->files.push_back(base);
    for (size_t i = 0; i < blocks.size(); ++i) {
        ExpectedBlock e;
        e.family = LoaderFamily::kVisiload;
        place_block(&e, base, places[i]);
        e.address = blocks[i].start;
        e.payload = blocks[i].data;
        e.begins_file = i == 0;
        e.continues_load = i > 0;
        if (places[i].end_offset > cut_pulses) {
            // Cut in its data, read in the boot's framing: whole bytes only.
            const size_t n = boot_framing.bits_per_byte;
            const size_t header = (boot_framing.extra_header_bytes + kVisiloadAddressBytes) * n;
            const size_t bytes = (cut_pulses - places[i].data_offset - header) / n;
            w->blocks.push_back(cut_short(e, bytes, e.data_offset + header + bytes * n));
            break;
        }
        w->blocks.push_back(e);
    }
    write_up_to(w, std::move(p), cut_pulses);
}

std::vector<VisiloadBlock> plain_blocks(unsigned seed) {
    return {{0x0801, random_bytes(700, seed)},
            {0xC000, random_bytes(256, seed + 1)},
            {0x2000, {}},  // end = start: one byte goes out, none is kept
            {0x0400, random_bytes(1, seed + 2)}};
}

void write_visiload(Writer* w, size_t type, const VisiloadFraming& framing, size_t pilot_bytes = kVisiloadPilotBytes) {
    visiload_boot(w, type, framing);
    visiload_chain(w, type, framing, plain_blocks(static_cast<unsigned>(10 + type)), SIZE_MAX, pilot_bytes);
}

// Blocks loading into the loader change the bit order, the bits per
// byte, the header's length, and ask for a pilot before the next block;
// then the start's framing comes back.
void write_visiload_framing_changes(Writer* w) {
    const VisiloadFraming framing;
    visiload_boot(w, 0, framing);
    visiload_chain(w, 0, framing,
                   {{0x0801, random_bytes(300, 21)},
                    {kVisiloadOrderAddress, {kVisiloadRor}},
                    {0x2000, random_bytes(200, 22)},
                    {kVisiloadBitsAddress, {10}},
                    {0x3000, random_bytes(150, 23)},
                    {kVisiloadHeaderAddress, {5}},
                    {0x4000, random_bytes(100, 24)},
                    {kVisiloadResyncAddress, {0x00}},
                    {0x5000, random_bytes(100, 25)},
                    {kVisiloadOrderAddress, {kVisiloadRol}},
                    {kVisiloadBitsAddress, {9}},
                    {kVisiloadHeaderAddress, {3}},
                    {0x6000, random_bytes(50, 26)}});
}

void write_visiload_cut_short(Writer* w) {
    const VisiloadFraming framing;
    visiload_boot(w, 0, framing);
    const std::vector<VisiloadBlock> blocks = {{0x0801, random_bytes(400, 31)}, {0x1000, random_bytes(300, 32)}};
    // In the second block's data: its header, 120 whole bytes, 4 pulses.
    const size_t cut = kVisiloadPilotBytes * 9 + 9 + (4 + 400) * 9 + (4 + 120) * 9 + 4;
    visiload_chain(w, 0, framing, blocks, cut);
}

// The same chain after a boot file that is not the loader's: nothing is
// named Visiload.
void write_visiload_without_boot(Writer* w, bool near_miss) {
    VisiloadFraming framing;
    TapeProgram boot = test_program("BOOT", 0x02A7, 0, 1);
    boot.body = visiload_boot_data(0, framing);
    if (near_miss) {
        // The loader's code, with a timer value of no known speed: its
        // high byte is the one stored to $DD05.
        std::vector<uint8_t>& d = boot.body;
        const uint8_t store_high[] = {0x8D, 0x05, 0xDD};
        const auto at = std::search(d.begin(), d.end(), std::begin(store_high), std::end(store_high));
        ASSERT_NE(at, d.end());
        *(at - 1) = 0x05;
    } else {
        boot.body.resize(kVisiloadBootBytes + 1, 0xEA);
    }
    w->rom_boot(header_block(boot), boot.body);
    visiload_chain(w, 0, framing, plain_blocks(40));
    w->blocks.clear();
    w->files.clear();
}

// --- Cyberload F1 ---

void cyberload_boot(Writer* w, uint16_t threshold_cycles, uint8_t pilot, uint8_t sync, bool signed_boot = true) {
    const TapeProgram boot = test_program("CYBER", 0x0801, 180, 2);
    const std::vector<uint8_t> body = signed_boot ? cyberload_boot_body(180) : boot.body;
    w->rom_boot(cyberload_boot_header(boot, threshold_cycles, pilot, sync), body);
}

// A chain of files from $0002 on, with gaps between some; `cut_pulses`
// as for Visiload.
void cyberload_chain(Writer* w, const BitTiming& timing, uint8_t pilot, uint8_t sync,
                     size_t cut_pulses = SIZE_MAX, size_t pilot_bytes = kCyberloadPilotBytes) {
    const std::vector<CyberloadFile> files = {
        {0x2D, random_bytes(300, 51)},  // $FFD5 + $2D: $0002
        {0x00, random_bytes(256, 52)},
        {0x10, random_bytes(1000, 53)},
        {0xFF, random_bytes(1, 54)},
        {0x05, random_bytes(77, 55)},
    };
    std::vector<uint8_t> p;
    const std::vector<CyberloadPlaces> places = append_cyberload_chain(&p, timing, pilot, sync, files, pilot_bytes);
    const size_t base = w->here();
    w->files.push_back(base);
    uint16_t end = kCyberloadFirstEnd;
    for (size_t i = 0; i < files.size(); ++i) {
        ExpectedBlock e;
        e.family = LoaderFamily::kCyberloadF1;
        place_block(&e, base, places[i]);
        e.address = static_cast<uint16_t>(end + files[i].offset);
        e.payload = files[i].data;
        e.begins_file = i == 0;
        e.continues_load = i > 0;
        end = static_cast<uint16_t>(e.address + files[i].data.size());
        if (places[i].end_offset > cut_pulses) {
            const size_t first = i == 0 ? places[i].data_offset : places[i].offset;
            const size_t bytes = (cut_pulses - first - 8) / 9;
            w->blocks.push_back(cut_short(e, bytes, base + first + 8 + bytes * 9));
            break;
        }
        w->blocks.push_back(e);
    }
    write_up_to(w, std::move(p), cut_pulses);
}

struct CyberloadSpeedCase {
    uint16_t threshold_cycles;
    uint8_t pilot, sync;
    size_t pilot_bytes = kCyberloadPilotBytes;
};

void write_cyberload(Writer* w, const CyberloadSpeedCase& s) {
    cyberload_boot(w, s.threshold_cycles, s.pilot, s.sync);
    CyberloadParameters parameters;
    std::vector<uint8_t> body = cyberload_boot_body(180);
    ASSERT_TRUE(cyberload_parameters(cyberload_boot_header(test_program("CYBER", 0x0801, 180, 2), s.threshold_cycles,
                                                           s.pilot, s.sync).data(),
                                     body, &parameters));
    cyberload_chain(w, parameters.timing, s.pilot, s.sync, SIZE_MAX, s.pilot_bytes);
}

const BitTiming kCyberloadSetA = {0x30, 0x5A, 0x3E};

void write_cyberload_cut_short(Writer* w) {
    cyberload_boot(w, 0x1F0, 0x0F, 0xF0);
    // In the third file's data: 128 pilot bytes, the sync, two files, its
    // offset byte, 200 whole bytes and 5 pulses.
    const size_t two_files = (8 + 300 * 9 + 9 + 1) + (8 + 256 * 9 + 9 + 1);
    cyberload_chain(w, kCyberloadSetA, 0x0F, 0xF0, (128 + 1) * 8 + two_files + 8 + 200 * 9 + 5);
}

// Two chains after one boot file: each counts its addresses from the
// loader's first end again.
void write_cyberload_two_chains(Writer* w) {
    cyberload_boot(w, 0x1F0, 0x0F, 0xF0);
    cyberload_chain(w, kCyberloadSetA, 0x0F, 0xF0);
    cyberload_chain(w, kCyberloadSetA, 0x0F, 0xF0);
}

// A glitch breaks the pilot and fewer pilot bytes than the loader waits
// for follow it before the sync: the loader reads nothing there.
void write_cyberload_pilot_broken(Writer* w) {
    cyberload_boot(w, 0x1F0, 0x0F, 0xF0);
    constexpr size_t kBefore = 100;
    constexpr size_t kAfter = kCyberloadMinPilotBytes - 8;
    std::vector<uint8_t> p;
    append_cyberload_chain(&p, kCyberloadSetA, 0x0F, 0xF0, {{0x2D, random_bytes(300, 56)}}, kBefore + kAfter);
    p.insert(p.begin() + kBefore * 8, uint8_t{0x04});
    w->pulses(p);
    w->silence();
}

void write_cyberload_without_boot(Writer* w, bool signed_boot, uint16_t threshold_cycles) {
    cyberload_boot(w, threshold_cycles, 0x0F, 0xF0, signed_boot);
    cyberload_chain(w, kCyberloadSetA, 0x0F, 0xF0);
    w->blocks.clear();
    w->files.clear();
}

const FamilyCase kCases[] = {
    {"VisiloadT1", [](Writer* w) { write_visiload(w, 0, {true, 9, 0}); }},
    {"VisiloadT2Lsb", [](Writer* w) { write_visiload(w, 1, {false, 9, 0}); }},
    {"VisiloadT3TwoExtraBits", [](Writer* w) { write_visiload(w, 2, {true, 10, 0}); }},
    {"VisiloadT4ExtraHeaderBytes", [](Writer* w) { write_visiload(w, 3, {true, 9, 2}); }},
    {"VisiloadT5NoExtraBits", [](Writer* w) { write_visiload(w, 4, {false, 8, 0}); }},
    {"VisiloadT6", [](Writer* w) { write_visiload(w, 5, {true, 9, 0}); }},
    {"VisiloadT7", [](Writer* w) { write_visiload(w, 6, {false, 11, 1}); }},
    // A pilot longer than the pulses the scan keeps behind it.
    {"VisiloadLongPilot", [](Writer* w) { write_visiload(w, 0, {true, 9, 0}, 2000); }},
    {"VisiloadFramingChangesMidChain", write_visiload_framing_changes},
    {"VisiloadCutShort", write_visiload_cut_short},
    {"VisiloadBootOfAnotherSize", [](Writer* w) { write_visiload_without_boot(w, false); }},
    {"VisiloadBootOfNoKnownSpeed", [](Writer* w) { write_visiload_without_boot(w, true); }},
    {"CyberloadF1SetA", [](Writer* w) { write_cyberload(w, {0x1F0, 0x0F, 0xF0}); }},
    // A pilot that reads as the sync at another bit alignment.
    {"CyberloadF1SetB", [](Writer* w) { write_cyberload(w, {0x260, 0xAA, 0x55}); }},
    {"CyberloadF1SetC", [](Writer* w) { write_cyberload(w, {0x158, 0x00, 0x16}); }},
    {"CyberloadF1SetD", [](Writer* w) { write_cyberload(w, {0x3C8, 0xFF, 0x00}); }},
    {"CyberloadF1LongPilot", [](Writer* w) { write_cyberload(w, {0x1F0, 0x0F, 0xF0, 1000}); }},
    {"CyberloadF1CutShort", write_cyberload_cut_short},
    {"CyberloadF1TwoChainsAfterOneBoot", write_cyberload_two_chains},
    {"CyberloadF1PilotBrokenByAGlitch", write_cyberload_pilot_broken},
    {"CyberloadBootWithoutItsName", [](Writer* w) { write_cyberload_without_boot(w, false, 0x1F0); }},
    {"CyberloadBootOfNoKnownSpeed", [](Writer* w) { write_cyberload_without_boot(w, true, 0x300); }},
};

bool ours(LoaderFamily family) { return family == LoaderFamily::kVisiload || family == LoaderFamily::kCyberloadF1; }

class VisiloadCyberloadFamilies : public ::testing::TestWithParam<FamilyTableRow> {};

TEST_P(VisiloadCyberloadFamilies, ReadBackByteForByte) {
    Writer w = write_row(GetParam(), 3);
    const TapeCatalog catalog = catalog_written(&w);
    std::vector<size_t> chains;
    for (const CatalogEntry& entry : catalog.entries) {
        if (ours(entry.family)) chains.push_back(entry.pilot_offset);
    }
    // Each chain is one file, from its head's pilot.
    EXPECT_EQ(chains, w.files);
    expect_blocks(found_blocks(catalog, [](const TapeBlock& b) { return ours(b.family); }), w.blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, VisiloadCyberloadFamilies,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kDistortions)),
                         family_row_name);

// A Visiload boot and chain, a Cyberload boot and chain, a Turbo Tape 64
// file, then a loader no decoder knows: the right files in tape order;
// the second boot file ends the first loader's reading.
TEST(VisiloadCyberloadFamiliesMixed, BootsTwoFamiliesAndOthersInOrder) {
    Writer w(kDistortions[0], 5);
    const size_t visiload_boot_at = w.here();
    write_visiload(&w, 0, {});
    const size_t cyberload_boot_at = w.here();
    write_cyberload(&w, {0x1F0, 0x0F, 0xF0});
    const size_t turbo_at = w.here();
    w.pulses(turbo_file_pulses(test_program("TURBO", 0x0801, 500, 61)));
    w.silence();
    const size_t unknown_at = w.here();
    write_made_up_block(&w, 62);
    const TapeCatalog catalog = catalog_written(&w);
    const std::vector<std::pair<LoaderFamily, size_t>> expected = {
        {LoaderFamily::kRomLoader, visiload_boot_at},  {LoaderFamily::kVisiload, w.files[0]},
        {LoaderFamily::kRomLoader, cyberload_boot_at}, {LoaderFamily::kCyberloadF1, w.files[1]},
        {LoaderFamily::kTurboTape64, turbo_at},        {LoaderFamily::kUnknownTurbo, unknown_at},
    };
    EXPECT_EQ(files_of(catalog), expected);
    ASSERT_EQ(catalog.entries.size(), expected.size());
    EXPECT_EQ(catalog.entries[1].blocks.size(), 4u);
    EXPECT_EQ(catalog.entries[3].blocks.size(), 5u);
}

// The reader and the encoder take a loader block's change from one
// function, so a chain read back cannot tell a wrong mapping from a right
// one: each address against the framing it should leave, values the loader
// cannot read with included.
TEST(VisiloadBlockChange, EachLoaderAddressChangesItsOwnField) {
    struct Case {
        uint16_t address;
        uint8_t first;
        VisiloadChange change;
        VisiloadFraming after;  // from {msb_first, 9 bits, 0 extra header bytes}
    };
    const Case cases[] = {
        {kVisiloadOrderAddress, kVisiloadRor, VisiloadChange::kFraming, {false, 9, 0}},
        {kVisiloadOrderAddress, kVisiloadRol, VisiloadChange::kFraming, {true, 9, 0}},
        {kVisiloadBitsAddress, 8, VisiloadChange::kFraming, {true, 8, 0}},
        {kVisiloadBitsAddress, 16, VisiloadChange::kFraming, {true, 16, 0}},
        {kVisiloadBitsAddress, 7, VisiloadChange::kUnreadable, {true, 9, 0}},
        {kVisiloadBitsAddress, 17, VisiloadChange::kUnreadable, {true, 9, 0}},
        {kVisiloadHeaderAddress, 3, VisiloadChange::kFraming, {true, 9, 0}},
        {kVisiloadHeaderAddress, 35, VisiloadChange::kFraming, {true, 9, 32}},
        {kVisiloadHeaderAddress, 2, VisiloadChange::kUnreadable, {true, 9, 0}},
        {kVisiloadHeaderAddress, 36, VisiloadChange::kUnreadable, {true, 9, 0}},
        {kVisiloadResyncAddress, 0x00, VisiloadChange::kResync, {true, 9, 0}},
        {0x0348, 0x20, VisiloadChange::kNone, {true, 9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "address $" << std::hex << c.address << ", value $" << int{c.first});
        VisiloadFraming framing;
        EXPECT_EQ(visiload_block_change(c.address, c.first, &framing), c.change);
        EXPECT_EQ(framing.msb_first, c.after.msb_first);
        EXPECT_EQ(framing.bits_per_byte, c.after.bits_per_byte);
        EXPECT_EQ(framing.extra_header_bytes, c.after.extra_header_bytes);
    }
}

}  // namespace
