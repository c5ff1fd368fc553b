// What the loader-family tests share: the block each expects where, the
// writer that notes it while writing a distorted tape, and the one
// comparison of the catalogue's blocks with the expected ones.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "decoding/scan_events.h"
#include "decoding/two_width/rows.h"
#include "families/two_width/freeload_and_clones.h"
#include "model/crc32.h"
#include "tap/distorted_tape.h"
#include "tap/test_program.h"
#include "writers/two_width/byte_pilot_encoder.h"
#include "writers/two_width/turbo_encoder.h"

inline uint32_t crc_of(const std::vector<uint8_t>& bytes) { return crc32_update(0, bytes.data(), bytes.size()); }

inline std::vector<uint8_t> random_bytes(size_t size, unsigned seed) { return test_program("", 0, size, seed).body; }

// A block as the catalogue should list it.
struct ExpectedBlock {
    LoaderFamily family = LoaderFamily::kUnknownTurbo;
    BlockKind kind = BlockKind::kBlock;
    size_t offset = 0, data_offset = 0, end_offset = 0;
    bool begins_file = true;  // the first block of its catalogue entry
    bool continues_load = false;
    bool has_address = true;
    uint16_t address = 0;
    bool has_payload = true;
    std::vector<uint8_t> payload;
    CheckState check = CheckState::kNone;
    bool has_name = false;
    std::string name;
    // The pilot's or leader's pulses before the sync, where a test pins them.
    std::optional<uint32_t> pilot_pulses;
};

// A block of `family` from `address` holding `payload`, its check as given,
// the rest as a plain first block; the writer fills in its places.
inline ExpectedBlock expected_block(LoaderFamily family, uint16_t address, std::vector<uint8_t> payload = {},
                                    CheckState check = CheckState::kNone) {
    ExpectedBlock e;
    e.family = family;
    e.address = address;
    e.payload = std::move(payload);
    e.check = check;
    return e;
}

// A block's places as its encoder gives them, counted from `base`, where
// the encoder's pulses begin on the tape.
template <typename Places>
void place_block(ExpectedBlock* e, size_t base, const Places& at) {
    e->offset = base + at.offset;
    e->data_offset = base + at.data_offset;
    e->end_offset = base + at.end_offset;
}

// Writes the tape pulse by pulse, straying as told, and notes where each
// block and file the test expects lies.
class Writer : public DistortedTape {
public:
    using DistortedTape::DistortedTape;

    void rom_boot(const std::vector<uint8_t>& header, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> p;
        append_rom_file_with_header(&p, header, body);
        pulses(p);
        silence();
    }
    void rom_boot(const TapeProgram& boot) { rom_boot(header_block(boot), boot.body); }

    // A two-width block: pilot, sync, `bytes`; `listed` bytes of them (from
    // the first) make the block as the decoder should end it.
    void two_width_block(const TwoWidthFamily& row, size_t pilot_bytes, const std::vector<uint8_t>& bytes,
                         ExpectedBlock expected, size_t listed = SIZE_MAX) {
        expected.offset = here();
        expected.data_offset = here() + (pilot_bytes + row.sync_length) * 8;
        expected.end_offset = expected.data_offset + std::min(listed, bytes.size()) * 8;
        std::vector<uint8_t> p;
        append_two_width_block(&p, row, pilot_bytes, bytes.data(), bytes.size());
        pulses(p);
        blocks.push_back(std::move(expected));
    }

    std::vector<ExpectedBlock> blocks;
    std::vector<size_t> files;  // where each file the test notes begins
};

// An Accolade file named HOST at `row`'s widths whose checks hold: the
// host of a look-alike another decoder may take from its data.
inline void write_accolade_host(Writer* w, const TwoWidthFamily& row, const TapeProgram& program) {
    ExpectedBlock e;
    e.family = LoaderFamily::kAccolade;
    e.address = program.load_address;
    e.payload = program.body;
    e.check = CheckState::kFits;
    e.has_name = true;
    e.name = "HOST";
    w->two_width_block(row, kAccoladePilotBytes, accolade_file_bytes("HOST", program), e);
    w->silence();
}

// A two-width loader on Freeload's other settings with its own widths, bit
// order, pilot byte and sync.
inline TwoWidthFamily loader_row(uint8_t zero, uint8_t one, bool msb_first, uint8_t pilot,
                                 std::initializer_list<uint8_t> sync) {
    TwoWidthFamily row = kFreeload;
    row.zero_pulse = zero;
    row.one_pulse = one;
    row.msb_first = msb_first;
    row.pilot_byte = pilot;
    std::copy(sync.begin(), sync.end(), row.sync);
    row.sync_length = sync.size();
    return row;
}

// A loader no decoder knows: its own widths, pilot and sync.
inline TwoWidthFamily made_up_loader() { return loader_row(0x30, 0x50, false, 0x00, {0xFF, 0x16}); }

// A block of that loader, 200 random bytes from `seed` behind 300 pilot
// bytes, and a silence; not noted, as no decoder names it.
inline void write_made_up_block(Writer* w, unsigned seed) {
    const std::vector<uint8_t> bytes = random_bytes(200, seed);
    std::vector<uint8_t> p;
    append_two_width_block(&p, made_up_loader(), 300, bytes.data(), bytes.size());
    w->pulses(p);
    w->silence();
}

// The catalogue's files: each one's family and first pilot pulse.
inline std::vector<std::pair<LoaderFamily, size_t>> files_of(const TapeCatalog& catalog) {
    std::vector<std::pair<LoaderFamily, size_t>> files;
    for (const CatalogEntry& entry : catalog.entries) files.emplace_back(entry.family, entry.pilot_offset);
    return files;
}

// A block the catalogue lists, and whether it begins its entry.
struct FoundBlock {
    const TapeBlock* block = nullptr;
    bool begins_file = false;
};

inline bool not_rom(const TapeBlock& block) { return block.family != LoaderFamily::kRomLoader; }
// A block of a named family: neither a boot file's nor an unknown loader's.
inline bool named_family(const TapeBlock& block) {
    return not_rom(block) && block.family != LoaderFamily::kUnknownTurbo;
}

// The blocks `wanted` takes, in tape order.
inline std::vector<FoundBlock> found_blocks(const TapeCatalog& catalog,
                                            const std::function<bool(const TapeBlock&)>& wanted = not_rom) {
    std::vector<FoundBlock> found;
    for (const CatalogEntry& entry : catalog.entries) {
        for (const TapeBlock& block : entry.blocks) {
            if (wanted(block)) found.push_back({&block, &block == &entry.blocks.front()});
        }
    }
    return found;
}

// What a found block reads as, its places apart.
inline void expect_reads_as(const FoundBlock& found, const ExpectedBlock& e) {
    const TapeBlock& b = *found.block;
    EXPECT_EQ(b.family, e.family);
    EXPECT_EQ(b.kind, e.kind);
    EXPECT_EQ(found.begins_file, e.begins_file);
    EXPECT_EQ(b.continues_load, e.continues_load);
    EXPECT_EQ(b.has_address, e.has_address);
    if (e.has_address) {
        EXPECT_EQ(b.start_address, e.address);
    }
    EXPECT_EQ(b.has_payload, e.has_payload);
    EXPECT_EQ(b.size, e.payload.size());
    if (e.has_payload) {
        EXPECT_EQ(b.crc32, crc_of(e.payload));
    }
    EXPECT_EQ(b.check, e.check);
    EXPECT_EQ(b.has_name, e.has_name);
    EXPECT_EQ(b.name, e.name);
}

// Every found block as expected, places and all, and no other.
inline void expect_blocks(const std::vector<FoundBlock>& found, const std::vector<ExpectedBlock>& expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        const TapeBlock& b = *found[i].block;
        const ExpectedBlock& e = expected[i];
        SCOPED_TRACE("block " + std::to_string(i) + " at " + hex_offset(b.offset));
        EXPECT_EQ(b.offset, e.offset);
        EXPECT_EQ(b.data_offset, e.data_offset);
        EXPECT_EQ(b.end_offset, e.end_offset);
        if (e.pilot_pulses) {
            EXPECT_EQ(b.pilot_pulses, *e.pilot_pulses);
        }
        expect_reads_as(found[i], e);
    }
}

// One row of a family table: what it writes, the blocks it expects noted
// on the way.
struct FamilyCase {
    const char* label;
    std::function<void(Writer*)> write;
    // The variant is told from its sibling by its pulses' length alone:
    // slow drift of 10% blurs that line.
    bool speed_tells_variant = false;
};

// Failures name the row, not its bytes.
inline void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.label; }

using FamilyTableRow = std::tuple<FamilyCase, Distortion>;

// The row's tape, written with the row's distortion.
inline Writer write_row(const FamilyTableRow& row, unsigned seed) {
    Writer w(std::get<1>(row), seed);
    std::get<0>(row).write(&w);
    return w;
}

inline TapeCatalog catalog_written(Writer* w) {
    const std::vector<uint8_t> tape = w->finish();
    return catalog_tape_bytes(tape.data(), tape.size());
}

// Test names name the row and distortion, not their bytes.
inline std::string family_row_name(const ::testing::TestParamInfo<FamilyTableRow>& info) {
    std::string name = std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).label;
    for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}
