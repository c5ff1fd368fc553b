// Super Pavloda T1 and T2 (three widths through a two-state table, bits
// grouped into bytes across pulses) on tapes our encoder writes from the
// format's facts: every sub-block read back byte for byte at its place
// through jitter and drift, the primary beginning the load and its
// secondaries continuing it at the following pages; failing sums said; the
// lone 0 bit at a sub-block's end; pauses and stray pulses between
// sub-blocks; and nothing listed that has no primary to place it, nor
// taken for Pavloda's blocks beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "container/tap_file.h"
#include "tap/family_test_support.h"
#include "writers/own_reader/pavloda_jetload_encoder.h"
#include "writers/own_reader/super_pavloda_encoder.h"

namespace {

void rom_boot(Writer* w) { w->rom_boot(test_program("BOOT", 0x0801, 200, 5)); }

struct Speed {
    const uint8_t* widths;
    LoaderFamily family;
};
constexpr Speed kT1{kSuperPavlodaT1Widths, LoaderFamily::kSuperPavlodaT1};
constexpr Speed kT2{kSuperPavlodaT2Widths, LoaderFamily::kSuperPavlodaT2};

// What becomes of a chain on its way to tape.
struct ChainWrite {
    size_t damaged_sub = SIZE_MAX;  // this sub-block's last (check) byte is wrong
    bool damaged_fields = false;    // the primary's field check is wrong: nothing listed
    size_t first_sub = 0;           // sub-blocks before this one are not written
    size_t end_sub = SIZE_MAX;      // nor this one and those after it
    // This sub-block cut short (a silence) once this many bytes after its
    // sync are whole, or one fewer where a pulse would carry on past them.
    size_t cut_sub = SIZE_MAX;
    size_t cut_bytes = 0;
    // Between sub-blocks: stray pulses (not leader-wide), a pause, stray
    // pulses again.
    std::vector<uint8_t> strays_before_pause;
    bool pause = false;
    std::vector<uint8_t> strays_after_pause;
};

// A chain loading `data` at `address`, the silence after it; its
// sub-blocks expected where they are written. Returns how many of them
// end on a medium pulse's spare bit.
size_t write_chain(Writer* w, const Speed& speed, uint8_t block, uint16_t address, const std::vector<uint8_t>& data,
                   const ChainWrite& how = {}) {
    std::vector<SuperPavlodaSubBlock> chain = super_pavloda_chain(block, address, data);
    if (how.damaged_fields) chain[0].bytes[kSuperPavlodaFieldBytes] ^= 0x01;
    size_t spare_bits = 0;
    size_t from = 0;  // where the data's sub-block begins
    for (size_t k = 0; k < chain.size(); ++k) {
        const size_t size = k == 0 ? data.size() - (chain.size() - 1) * kSuperPavlodaPage : kSuperPavlodaPage;
        if (k == how.damaged_sub) chain[k].bytes.back() ^= 0x40;
        const bool written = k >= how.first_sub && k < how.end_sub;
        if (written) {
            if (k > how.first_sub) {
                w->pulses(how.strays_before_pause);
                if (how.pause) w->silence();
                w->pulses(how.strays_after_pause);
            }
            std::vector<uint8_t> p;
            const SuperPavlodaPulses places = append_super_pavloda_sub_block(&p, speed.widths, chain[k]);
            spare_bits += places.spare_bit ? 1 : 0;
            size_t whole = chain[k].bytes.size();
            if (k == how.cut_sub) {
                // The pulses of the first bytes alone are the first of all
                // where the last of them carries no spare bit.
                for (whole = how.cut_bytes;; --whole) {
                    SuperPavlodaSubBlock first = chain[k];
                    first.bytes.resize(whole);
                    std::vector<uint8_t> q;
                    if (!append_super_pavloda_sub_block(&q, speed.widths, first).spare_bit) {
                        p.resize(q.size());
                        break;
                    }
                }
            }
            const size_t ahead = k == 0 ? kSuperPavlodaFieldBytes + 1 : 2;  // the bytes before the data
            const size_t listed = std::min(size, whole - ahead);
            ExpectedBlock e;
            e.family = speed.family;
            e.kind = BlockKind::kSubBlock;
            e.offset = w->here();
            e.data_offset = w->here() + places.before_bytes;
            e.end_offset = w->here() + p.size();
            e.pilot_pulses = static_cast<uint32_t>(chain[k].leader);
            e.begins_file = k == 0;
            e.continues_load = k != 0;
            e.address = static_cast<uint16_t>(address + from);
            e.payload.assign(data.begin() + static_cast<std::ptrdiff_t>(from),
                             data.begin() + static_cast<std::ptrdiff_t>(from + listed));
            e.check = k == how.damaged_sub || k == how.cut_sub ? CheckState::kFails : CheckState::kFits;
            w->pulses(p);
            if (k == how.cut_sub) w->silence();
            if (!how.damaged_fields && how.first_sub == 0) w->blocks.push_back(std::move(e));
        }
        from += size;
    }
    w->silence();
    return spare_bits;
}

// Data of `size` bytes whose chain (at `speed`) ends on a medium pulse's
// spare bit in every sub-block, or in none: the last byte of each part
// chosen so.
std::vector<uint8_t> data_ending(const Speed& speed, uint8_t block, size_t size, bool spare, unsigned seed) {
    std::vector<uint8_t> data = random_bytes(size, seed);
    const size_t parts = (size - 1) / kSuperPavlodaPage + 1;
    const size_t first = size - (parts - 1) * kSuperPavlodaPage;
    for (size_t k = 0; k < parts; ++k) {
        const size_t last = first - 1 + k * kSuperPavlodaPage;
        for (int tries = 0; tries < 256; ++tries, ++data[last]) {
            const SuperPavlodaSubBlock sub = super_pavloda_chain(block, 0x1000, data)[k];
            std::vector<uint8_t> p;
            if (append_super_pavloda_sub_block(&p, speed.widths, sub).spare_bit == spare) break;
        }
    }
    return data;
}

void spare_bit_ends(Writer* w, const Speed& speed) {
    // Pages whose check ends on a lone 0: the next leader follows that
    // medium pulse at once.
    EXPECT_EQ(write_chain(w, speed, 3, 0x2000, data_ending(speed, 3, 3 * 256 + 17, true, 21)), 4u);
    EXPECT_EQ(write_chain(w, speed, 4, 0x8000, data_ending(speed, 4, 2 * 256, false, 22)), 0u);
}

std::vector<FamilyCase> cases() {
    std::vector<FamilyCase> rows;
    for (const Speed& speed : {kT1, kT2}) {
        const std::string t = speed.family == LoaderFamily::kSuperPavlodaT1 ? "T1" : "T2";
        const auto row = [&](const std::string& label, std::function<void(Writer*)> write) {
            // The table's labels live as long as the test run.
            static std::deque<std::string> labels;
            labels.push_back(t + label);
            rows.push_back({labels.back().c_str(), std::move(write)});
        };
        row("Chains", [speed](Writer* w) {
            rom_boot(w);
            write_chain(w, speed, 1, 0x0801, random_bytes(700, 1));  // a primary of 188 and two pages
            write_chain(w, speed, 2, 0xC000, random_bytes(1, 2));    // one byte: no secondaries
            write_chain(w, speed, 3, 0x1000, random_bytes(256, 3));  // offset 0: a whole page
        });
        row("LongChain", [speed](Writer* w) { write_chain(w, speed, 7, 0x0400, random_bytes(12 * 256 + 99, 4)); });
        row("FailingSums", [speed](Writer* w) {
            ChainWrite primary;
            primary.damaged_sub = 0;
            write_chain(w, speed, 1, 0x2000, random_bytes(600, 5), primary);
            ChainWrite secondary;
            secondary.damaged_sub = 2;
            write_chain(w, speed, 2, 0x4000, random_bytes(1000, 6), secondary);
        });
        // A primary whose fields fail their check places nothing: neither
        // it nor its secondaries are this family's; the next chain is.
        row("FailingFieldCheck", [speed](Writer* w) {
            ChainWrite how;
            how.damaged_fields = true;
            write_chain(w, speed, 1, 0x2000, random_bytes(600, 7), how);
            write_chain(w, speed, 2, 0x3000, random_bytes(300, 8));
        });
        row("LoneBitEnd", [speed](Writer* w) { spare_bit_ends(w, speed); });
        row("PauseRightAfter", [speed](Writer* w) {
            ChainWrite how;
            how.pause = true;
            write_chain(w, speed, 5, 0x3000, random_bytes(900, 9), how);
        });
        row("StraysAroundPauses", [speed](Writer* w) {
            ChainWrite how;
            how.strays_before_pause = {0x14, 0x90, 0x18, 0x14, 0xA0};
            how.pause = true;
            how.strays_after_pause = {0x90, 0x16, 0x15, 0x90};
            write_chain(w, speed, 5, 0x3000, random_bytes(900, 10), how);
        });
        // A dropout inside the data: the sub-block as far as it was read,
        // failing; the chain goes on.
        row("CutShort", [speed](Writer* w) {
            ChainWrite primary;
            primary.cut_sub = 0;
            primary.cut_bytes = 100;
            write_chain(w, speed, 1, 0x2000, random_bytes(1000, 17), primary);
            ChainWrite secondary;
            secondary.cut_sub = 2;
            secondary.cut_bytes = 200;
            write_chain(w, speed, 2, 0x6000, random_bytes(1000, 18), secondary);
        });
        // Secondaries whose primary is missing have no address: nothing.
        row("SecondariesWithoutPrimary", [speed](Writer* w) {
            ChainWrite how;
            how.first_sub = 1;
            write_chain(w, speed, 1, 0x2000, random_bytes(800, 11), how);
        });
    }
    // A chain whose last sub-block is lost is left waiting for it; the next
    // chain, at the other speed, is read all the same, from its leader on.
    for (const std::pair<Speed, Speed>& speeds : {std::pair{kT1, kT2}, std::pair{kT2, kT1}}) {
        // Named copies: clang 14 captures no structured bindings.
        const Speed first = speeds.first;
        const Speed second = speeds.second;
        const std::string label = first.family == LoaderFamily::kSuperPavlodaT1 ? "T1CutShortThenT2" : "T2CutShortThenT1";
        static std::deque<std::string> labels;
        labels.push_back(label);
        rows.push_back({labels.back().c_str(), [first, second](Writer* w) {
                            ChainWrite how;
                            how.end_sub = 3;
                            write_chain(w, first, 1, 0x2000, random_bytes(1000, 15), how);
                            write_chain(w, second, 2, 0x6000, random_bytes(600, 16));
                        }});
    }
    // Pavloda's pilot is as wide as T2's short pulse: each reads its own.
    rows.push_back({"BesidePavloda", [](Writer* w) {
                        std::vector<uint8_t> p;
                        const std::vector<uint8_t> data = random_bytes(300, 12);
                        append_pavloda_block(&p, 0x0801, data);
                        ExpectedBlock e;
                        e.family = LoaderFamily::kPavloda;
                        e.offset = w->here();
                        e.data_offset = w->here() + kPavlodaPilotPulses + 2;
                        e.end_offset = w->here() + p.size();
                        e.address = 0x0801;
                        e.payload = data;
                        e.check = CheckState::kFits;
                        w->pulses(p);
                        w->silence();
                        w->blocks.push_back(e);
                        write_chain(w, kT2, 1, 0x2000, random_bytes(500, 13));
                        write_chain(w, kT1, 1, 0x2000, random_bytes(500, 14));
                    }});
    return rows;
}

const std::vector<FamilyCase> kCases = cases();

class SuperPavlodaFamily : public ::testing::TestWithParam<FamilyTableRow> {};

TEST_P(SuperPavlodaFamily, ReadBackByteForByte) {
    Writer w = write_row(GetParam(), 3);
    const TapeCatalog catalog = catalog_written(&w);
    // What no family reads (a chain whose primary is damaged or missing) is
    // left to the unknown-loader finder.
    expect_blocks(found_blocks(catalog, named_family), w.blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, SuperPavlodaFamily,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kDistortions)),
                         family_row_name);

// A primary's leader is sought eight pulses at a time and its medium pulse
// looked back at: a chain is found wherever that pulse falls against the
// scan's batches of pulses and the end of its ring of them (1024 and 4096
// pulses).
TEST(SuperPavlodaPlacement, FoundWhereverTheLeaderEnds) {
    const std::vector<uint8_t> data = random_bytes(300, 51);
    for (const Speed& speed : {kT1, kT2}) {
        for (const size_t around : {size_t{3072}, size_t{4096}}) {
            for (size_t medium_at = around - 12; medium_at < around + 12; ++medium_at) {
                std::vector<uint8_t> tape;
                write_tap_header(&tape, 1, 0);
                // Pulses too short for any width, then the chain.
                tape.insert(tape.end(), medium_at - kSuperPavlodaPrimaryLeader, 0x14);
                const size_t chain_at = tape.size();
                append_super_pavloda_chain(&tape, speed.widths, 1, 0x0801, data);
                append_long_count(&tape, kSilenceCycles);
                write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
                const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
                const std::vector<FoundBlock> found = found_blocks(catalog);
                ASSERT_EQ(found.size(), 2u) << "medium at " << medium_at;
                EXPECT_EQ(found[0].block->family, speed.family);
                EXPECT_EQ(found[0].block->offset, chain_at) << "medium at " << medium_at;
                EXPECT_EQ(found[0].block->crc32, crc_of({data.begin(), data.begin() + 44}));
                EXPECT_EQ(found[1].block->crc32, crc_of({data.begin() + 44, data.end()}));
            }
        }
    }
}

}  // namespace
