// Pavloda (two short pulses for a 1 bit, a check byte whose last pulse is
// often lost) and Jetload (no pilot, no check) on tapes our encoders write
// from the formats' facts: every block read back byte for byte at its
// place, through jitter and drift; a damaged check reported; a lost or cut
// last pulse read as the loader reads it; and nothing listed where the
// pulses are only like these loaders' (another loader's speed, pulses that
// go on, a look-alike inside a block whose checks hold).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "container/tap_file.h"
#include "tap/family_test_support.h"
#include "writers/two_width/byte_pilot_encoder.h"
#include "writers/own_reader/pavloda_jetload_encoder.h"

namespace {

void rom_boot(Writer* w) { w->rom_boot(test_program("BOOT", 0x0801, 200, 5)); }

// A Pavloda block, the silence after it; listed as expected unless
// `listed` is false.
void write_pavloda(Writer* w, uint16_t start, const std::vector<uint8_t>& data, bool damaged = false,
                   PavlodaEnd last = PavlodaEnd::kWhole, bool listed = true) {
    std::vector<uint8_t> p;
    append_pavloda_block(&p, start, data, damaged, last);
    ExpectedBlock e;
    e.offset = w->here();
    e.data_offset = w->here() + kPavlodaPilotPulses + 2;
    e.pilot_pulses = kPavlodaPilotPulses;
    // A cut pulse is no pulse: the block ends before it.
    e.end_offset = w->here() + p.size() - (last == PavlodaEnd::kCut ? 1 : 0);
    e.family = LoaderFamily::kPavloda;
    e.address = start;
    e.payload = data;
    e.check = damaged ? CheckState::kFails : CheckState::kFits;
    w->pulses(p);
    w->silence();
    if (listed) w->blocks.push_back(std::move(e));
}

// `tail` stray pulses after the data, before the silence.
void write_jetload(Writer* w, uint16_t start, const std::vector<uint8_t>& data, uint8_t zero = kJetloadZeroPulse,
                   uint8_t one = kJetloadOnePulse, bool listed = true, size_t tail = 0) {
    std::vector<uint8_t> p;
    append_jetload_block(&p, start, data, kJetloadLeaderBits, zero, one);
    p.insert(p.end(), tail, zero);
    ExpectedBlock e;
    e.offset = w->here();
    e.data_offset = w->here() + kJetloadLeaderBits + 16;
    e.pilot_pulses = kJetloadLeaderBits;
    e.end_offset = w->here() + p.size();
    e.family = LoaderFamily::kJetload;
    e.address = start;
    e.payload = data;
    w->pulses(p);
    w->silence();
    if (listed) w->blocks.push_back(std::move(e));
}

// Data whose Pavloda check byte ends in `bit`: the bit whose pulses a
// block's end may lose.
std::vector<uint8_t> pavloda_data_ending(uint32_t bit, size_t size, unsigned seed) {
    std::vector<uint8_t> data = random_bytes(size, seed);
    uint32_t sum = 0;
    for (uint8_t value : data) sum += value;
    if ((pavloda_check(sum, static_cast<uint32_t>(size)) & 1) != bit) ++data.back();
    return data;
}

uint8_t reversed(uint8_t value) {
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i) out = static_cast<uint8_t>(out << 1 | ((value >> i) & 1));
    return out;
}

// An Accolade file (at `zero` / `one`) whose data holds, as Jetload reads
// the same pulses, a leader, the sync and addresses whose data ends just
// where the file's pulses do: only the file's checks tell it is none.
void accolade_holding_jetload(Writer* w, uint8_t zero, uint8_t one) {
    rom_boot(w);
    TapeProgram program = test_program("", 0x3000, 600, 31);
    constexpr size_t kAt = 10;  // in the first piece: before any piece's XOR
    const size_t pieces = (program.body.size() + kAccoladePieceBytes - 1) / kAccoladePieceBytes;
    const size_t after_sync = kAccoladeHeaderBytes + program.body.size() + pieces + 1;
    const size_t candidate_data = after_sync - (kAccoladeHeaderBytes + kAt + 1 + 6);
    program.body[kAt] = 0x00;  // the leader
    const std::vector<uint8_t> inside = jetload_sync_and_header(0x0801, candidate_data);
    // Jetload reads the least significant bit first, Accolade the most.
    for (size_t i = 0; i < inside.size(); ++i) program.body[kAt + 1 + i] = reversed(inside[i]);
    write_accolade_host(w, with_widths(kAccolade, zero, one), program);
}

// A loader no row names, at the pulses of an unknown loader on a real tape
// ($20 / $40, one pulse a bit, pilot $FF $C3), whose data holds what reads
// as a whole Pavloda block (a fill of $00 for its pilot) but for its check;
// the loader's pulses go on after it.
void unknown_loader_holding_pavloda(Writer* w) {
    const TwoWidthFamily other = loader_row(0x40, 0x20, true, 0xFF, {0xC3});
    const std::vector<uint8_t> head = random_bytes(200, 43);
    std::vector<uint8_t> p;
    append_two_width_block(&p, other, 300, head.data(), head.size());
    std::vector<uint8_t> inside;
    append_pavloda_block(&inside, 0x0801, random_bytes(50, 44), true);
    for (uint8_t pulse : inside) p.push_back(pulse == kPavlodaLongPulse ? other.zero_pulse : other.one_pulse);
    for (uint8_t value : random_bytes(300, 45)) append_two_width_byte(&p, other, value);
    w->pulses(p);
    w->silence();
}

const FamilyCase kCases[] = {
    {"Pavloda",
     [](Writer* w) {
         rom_boot(w);
         write_pavloda(w, 0x0801, random_bytes(700, 1));
         write_pavloda(w, 0xC000, random_bytes(1, 2));
         write_pavloda(w, 0x1000, random_bytes(256, 3));
     }},
    {"PavlodaDamagedCheck",
     [](Writer* w) {
         rom_boot(w);
         write_pavloda(w, 0x0801, random_bytes(700, 1));
         write_pavloda(w, 0xC000, random_bytes(300, 2), true);
         write_pavloda(w, 0x1000, random_bytes(20, 3));
     }},
    // The check byte's last pulse merged into the silence, or cut short:
    // after a lone short pulse the bit was a 1, else a 0.
    {"PavlodaLastPulseLost",
     [](Writer* w) {
         write_pavloda(w, 0x0801, pavloda_data_ending(0, 500, 4), false, PavlodaEnd::kLost);
         write_pavloda(w, 0x2000, pavloda_data_ending(1, 500, 5), false, PavlodaEnd::kLost);
     }},
    {"PavlodaLastPulseCut",
     [](Writer* w) {
         write_pavloda(w, 0x0801, pavloda_data_ending(0, 40, 6), false, PavlodaEnd::kCut);
         write_pavloda(w, 0x2000, pavloda_data_ending(1, 40, 7), false, PavlodaEnd::kCut);
     }},
    {"PavlodaDamagedCheckLastPulseLost",
     [](Writer* w) { write_pavloda(w, 0x0801, pavloda_data_ending(1, 99, 8), true, PavlodaEnd::kLost); }},
    {"UnknownLoaderHoldingAPavlodaLookAlike", unknown_loader_holding_pavloda},
    {"Jetload",
     [](Writer* w) {
         rom_boot(w);
         write_jetload(w, 0x0801, random_bytes(700, 11));
         write_jetload(w, 0xC000, random_bytes(1, 12));
         write_jetload(w, 0x0400, random_bytes(3000, 13));
     }},
    // The same blocks at Accolade's speed: read with the same split, but
    // not this loader's pulses.
    {"JetloadAtAccoladeWidthsIsNone",
     [](Writer* w) {
         rom_boot(w);
         write_jetload(w, 0x0801, random_bytes(700, 11), 0x29, 0x4A, false);
     }},
    // A block whose pulses go on past its data is a run inside something
    // else.
    {"JetloadWhosePulsesGoOnIsNone",
     [](Writer* w) {
         std::vector<uint8_t> p;
         append_jetload_block(&p, 0x0801, random_bytes(100, 14));
         p.insert(p.end(), 9, kJetloadZeroPulse);
         w->pulses(p);
         w->silence();
         write_jetload(w, 0x0900, random_bytes(50, 15));
     }},
    // Up to a byte's worth of stray pulses after the data, the last pulse
    // before the silence ends the block.
    {"JetloadWithTheLongestTailAllowed",
     [](Writer* w) {
         write_jetload(w, 0x0801, random_bytes(100, 16), kJetloadZeroPulse, kJetloadOnePulse, true, 8);
         write_jetload(w, 0x0900, random_bytes(50, 17), kJetloadZeroPulse, kJetloadOnePulse, true, 1);
     }},
    {"AccoladeHoldingAJetloadLookAlike", [](Writer* w) { accolade_holding_jetload(w, 0x29, 0x4A); }},
    // Written slow, within Jetload's widths, the look-alike is whole by
    // every sign but one: it lies inside a file whose checks hold.
    {"SlowAccoladeHoldingALookAlike", [](Writer* w) { accolade_holding_jetload(w, 0x2F, 0x52); }},
};

class PavlodaJetloadFamilies : public ::testing::TestWithParam<FamilyTableRow> {};

TEST_P(PavlodaJetloadFamilies, ReadBackByteForByte) {
    Writer w = write_row(GetParam(), 3);
    const TapeCatalog catalog = catalog_written(&w);
    // Every block of these families begins a load: ExpectedBlock's default.
    expect_blocks(found_blocks(catalog, named_family), w.blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, PavlodaJetloadFamilies,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kDistortions)),
                         family_row_name);

// A boot file, then Pavloda, Jetload and Turbo Tape files, then a loader no
// decoder knows: the right files, in tape order, each of its own family.
TEST(PavlodaJetloadMixed, BootThreeFamiliesAndAnUnknownLoaderInOrder) {
    Writer w(kDistortions[1], 7);
    rom_boot(&w);
    write_pavloda(&w, 0x0801, random_bytes(400, 21));
    write_jetload(&w, 0x2000, random_bytes(300, 22));
    const size_t turbo_at = w.here();
    w.pulses(turbo_file_pulses(test_program("TURBO", 0x3000, 200, 23)));
    w.silence();
    write_pavloda(&w, 0x4000, random_bytes(10, 24));
    const size_t unknown_at = w.here();
    unknown_loader_holding_pavloda(&w);
    const TapeCatalog catalog = catalog_written(&w);
    const std::vector<std::pair<LoaderFamily, size_t>> expected = {
        {LoaderFamily::kRomLoader, kTapHeaderBytes},
        {LoaderFamily::kPavloda, w.blocks[0].offset},
        {LoaderFamily::kJetload, w.blocks[1].offset},
        {LoaderFamily::kTurboTape64, turbo_at},
        {LoaderFamily::kPavloda, w.blocks[2].offset},
        {LoaderFamily::kUnknownTurbo, unknown_at},
    };
    EXPECT_EQ(files_of(catalog), expected);
}

// What `tavrel extract` writes comes from the blocks' kept bytes.
TEST(PavlodaJetloadMixed, KeptPayloadsAreTheLoadedBytes) {
    Writer w(kDistortions[0], 9);
    const std::vector<uint8_t> pavloda = random_bytes(300, 31);
    const std::vector<uint8_t> jetload = random_bytes(200, 32);
    write_pavloda(&w, 0x0801, pavloda, false, PavlodaEnd::kLost);
    write_jetload(&w, 0x2000, jetload);
    const std::vector<uint8_t> tape = w.finish();
    CatalogOptions options;
    options.keep_payloads = true;
    const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size(), options);
    ASSERT_EQ(catalog.entries.size(), 2u);
    EXPECT_EQ(catalog.entries[0].blocks.front().payload, pavloda);
    EXPECT_EQ(catalog.entries[1].blocks.front().payload, jetload);
}

}  // namespace

// Jetload's sync is sought eight pulses at a time: a block is found
// wherever its leader and sync fall against the scan's batches of pulses
// and the end of its ring of them (1024 and 4096 pulses).
TEST(JetloadPlacement, FoundWhereverItsSyncFalls) {
    const std::vector<uint8_t> data = random_bytes(40, 51);
    for (const size_t around : {size_t{1024}, size_t{4096}}) {
        for (size_t lead = around - 60; lead < around + 20; ++lead) {
            std::vector<uint8_t> tape;
            write_tap_header(&tape, 1, 0);
            // Pulses of another loader (1 bits to Jetload), then the block.
            tape.insert(tape.end(), lead, 0x60);
            const size_t block_at = tape.size();
            append_jetload_block(&tape, 0x0801, data);
            append_long_count(&tape, kSilenceCycles);
            write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
            const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
            size_t found = 0;
            for (const CatalogEntry& entry : catalog.entries) {
                for (const TapeBlock& block : entry.blocks) {
                    if (block.family != LoaderFamily::kJetload) continue;
                    ++found;
                    EXPECT_EQ(block.offset, block_at) << "lead " << lead;
                    EXPECT_EQ(block.crc32, crc_of(data)) << "lead " << lead;
                }
            }
            EXPECT_EQ(found, 1u) << "lead " << lead;
        }
    }
}
