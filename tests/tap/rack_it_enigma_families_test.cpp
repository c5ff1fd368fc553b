// Rack-It and Enigma, whose parameters and addresses the boot file carries,
// on tapes our encoders write from the formats' facts: every block read
// back byte for byte at its place, through jitter and drift; each block a
// file; a wrong check or a file cut short reported as failing; no Rack-It
// block without its boot; Enigma's files listed without an address where
// the code names none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "tap/family_test_support.h"
#include "writers/boot_keyed/enigma_encoder.h"
#include "writers/boot_keyed/rack_it_encoder.h"

namespace {

// --- Rack-It ---

void rack_it_boot(Writer* w, const std::vector<uint8_t>& body, uint16_t load = kRackItBootAddress) {
    TapeProgram boot = test_program("RACKIT", load, 0, 1);
    boot.body = body;
    w->rom_boot(header_block(boot), boot.body);
}

std::vector<RackItBlock> rack_it_blocks(unsigned seed) {
    return {{0x0801, random_bytes(2000, seed), 0x5C, 0x37, 1},
            {0xC000, random_bytes(256, seed + 1), 0x00, 0x36, 2},
            {0x4000, random_bytes(1, seed + 2), 0xFF, 0x37, 3},
            // Up to the top of memory: the end reads $0000.
            {0xFE00, random_bytes(0x200, seed + 3), 0xA5, 0x35, 4},
            // The exec address, an ordinary block.
            {0xFFFC, {0x0D, 0x08}, 0x33, 0x37, 5}};
}

// Each block with its pilot, its trailer and a pause; `expected` false:
// no Rack-It block is read there.
void rack_it_chain(Writer* w, const RackItParameters& p, const std::vector<RackItBlock>& blocks,
                   size_t damaged = SIZE_MAX, bool expected = true) {
    const TwoWidthFamily row = rack_it_row(p);
    for (size_t i = 0; i < blocks.size(); ++i) {
        ExpectedBlock e;
        e.family = LoaderFamily::kRackIt;
        e.address = blocks[i].start;
        e.payload = blocks[i].data;
        e.check = i == damaged ? CheckState::kFails : CheckState::kFits;
        w->files.push_back(w->here());
        w->two_width_block(row, kRackItPilotBytes, rack_it_block_bytes(p, blocks[i], i == damaged), e);
        w->pulses(std::vector<uint8_t>(kRackItTrailerPulses, row.one_pulse));
        w->silence();
    }
    if (!expected) {
        w->blocks.clear();
        w->files.clear();
    }
}

void write_rack_it(Writer* w, const RackItParameters& p, RackItKeyForm form, size_t damaged = SIZE_MAX) {
    rack_it_boot(w, rack_it_boot_data(p, form));
    rack_it_chain(w, p, rack_it_blocks(11), damaged);
}

const RackItParameters kMsbImmediate = {0x5B, true, 0x25, 0x3D, 0x80, false};
const RackItParameters kLsbZeroCheck = {0x00, false, 0xDE, 0x14, 0x00, false};
const RackItParameters kSevenByte = {0x00, true, 0x97, 0x1B, 0x80, true};

// The deciphered code holds the real pilot and sync; a plain copy of the
// pattern with others lies before it, which only a reader that skips
// deciphering the whole boot takes.
void write_rack_it_plain_decoy(Writer* w) {
    std::vector<uint8_t> body = rack_it_boot_data(kMsbImmediate, RackItKeyForm::kImmediate);
    put_code(&body, kRackItPilotSyncCode, 0x40);
    body[0x40 + kRackItPilotAt] = 0x77;
    body[0x40 + kRackItSyncAt] = 0x88;
    rack_it_boot(w, body);
    rack_it_chain(w, kMsbImmediate, rack_it_blocks(12));
}

enum class RackItMiss : uint8_t { kOtherAddress, kPatternsPlain, kUnknownZeroPage };

void write_rack_it_without_boot(Writer* w, RackItMiss miss) {
    std::vector<uint8_t> body =
        rack_it_boot_data(kMsbImmediate, RackItKeyForm::kImmediate, miss != RackItMiss::kPatternsPlain);
    if (miss == RackItMiss::kUnknownZeroPage) {
        const size_t loop = find_code(body, kRackItKeyLoop);
        ASSERT_NE(loop, kNoMatch);
        body[loop] = kRackItLoadZeroPage;
        body[loop + 1] = 0x80;
    }
    rack_it_boot(w, body, miss == RackItMiss::kOtherAddress ? 0x0801 : kRackItBootAddress);
    rack_it_chain(w, kMsbImmediate, rack_it_blocks(13), SIZE_MAX, false);
}

// --- Enigma ---

// Four bytes appended to `data` that make its CRC-32 `wanted`: the CRC's
// steps run backwards from the wanted register.
void force_crc(std::vector<uint8_t>* data, uint32_t wanted) {
    uint32_t table[256];
    uint8_t by_top[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
        by_top[c >> 24] = static_cast<uint8_t>(n);
    }
    const uint32_t forward = ~crc32_update(0, data->data(), data->size());
    uint32_t backward = ~wanted;
    for (int i = 0; i < 4; ++i) {
        const uint8_t k = by_top[backward >> 24];
        backward = ((backward ^ table[k]) << 8) | k;
    }
    const uint32_t bytes = forward ^ backward;
    for (int i = 0; i < 4; ++i) data->push_back(static_cast<uint8_t>(bytes >> (8 * i)));
}

void enigma_boot(Writer* w, const std::vector<uint8_t>& body) {
    TapeProgram boot = test_program("ENIGMA", 0x0801, 0, 4);
    boot.body = body;
    w->rom_boot(header_block(boot), boot.body);
}

void enigma_file(Writer* w, const std::vector<uint8_t>& bytes, bool has_address, uint16_t address,
                 size_t written = SIZE_MAX, size_t pilot_bytes = kEnigmaPilotBytes) {
    ExpectedBlock e;
    e.family = LoaderFamily::kEnigma;
    e.has_address = has_address;
    e.address = address;
    e.payload = bytes;
    if (written < bytes.size()) {
        e.payload.resize(written);
        e.check = CheckState::kFails;
    }
    w->files.push_back(w->here());
    w->two_width_block(kEnigma, pilot_bytes, e.payload, e);
    w->silence();
}

struct EnigmaCase {
    EnigmaBoot boot;
    // File 1's entry point and the vector holding it (0: none); a load
    // call before the entry point, which the loader never makes.
    uint16_t vector = 0;
    uint16_t entry = 0;
    bool decoy = false;
    bool boot_names_loader = true;
    size_t uncalled_files = 0;    // files after those the loader's calls name
    bool last_cut_short = false;  // the tape holds fewer bytes of it than its range
    bool three_page_boot = false;  // the boot known to load three pages with the two-page call
    size_t pilot_bytes = kEnigmaPilotBytes;  // fewer where a tape's first pilot bytes were lost
};

const std::vector<EnigmaRange> kLaterFiles = {{0x0801, 0x0801 + 3000}, {0xC000, 0xC100}, {0x2000, 0x2000 + 77}};

void write_enigma(Writer* w, EnigmaCase c) {
    std::vector<uint8_t> boot = enigma_boot_data(c.boot);
    if (!c.boot_names_loader) boot[0x11] = 0xC5;  // a JSR elsewhere
    if (c.three_page_boot) {
        force_crc(&boot, kEnigmaThreePageBootCrc);
        ASSERT_EQ(crc_of(boot), kEnigmaThreePageBootCrc);
    }
    enigma_boot(w, boot);
    EnigmaMasterLoader loader;
    loader.start = c.boot.start;
    loader.size = c.three_page_boot                           ? 0x300
                  : c.boot.shape == EnigmaCallShape::kTwoPages ? 0x200
                  : c.boot.shape == EnigmaCallShape::kOnePage ? 0x100
                                                             : static_cast<size_t>(c.boot.end - c.boot.start);
    loader.vector = c.vector;
    loader.entry = c.entry;
    loader.decoy = c.decoy;
    loader.later = kLaterFiles;
    const bool known = c.boot_names_loader;
    enigma_file(w, enigma_master_loader(loader), known, c.boot.start, SIZE_MAX, c.pilot_bytes);
    for (size_t i = 0; i < kLaterFiles.size() + c.uncalled_files; ++i) {
        const bool called = i < kLaterFiles.size();
        const size_t size = called ? kLaterFiles[i].end - kLaterFiles[i].start : 500 + i;
        const bool last = i + 1 == kLaterFiles.size() + c.uncalled_files;
        enigma_file(w, random_bytes(size, static_cast<unsigned>(30 + i)), known && called,
                    called ? kLaterFiles[i].start : 0, last && c.last_cut_short ? size / 2 : SIZE_MAX, c.pilot_bytes);
    }
}

const EnigmaCase kTwoPagesThroughVector = {{EnigmaCallShape::kTwoPages, 0x8000, 0, true, 0x81FE}, 0x81FE, 0x8100};
const EnigmaCase kTwoPagesDirect = {{EnigmaCallShape::kTwoPages, 0x8000, 0, false, 0x8080}, 0, 0x8080, true};
const EnigmaCase kOnePage = {{EnigmaCallShape::kOnePage, 0xC000, 0, true, 0xC0FE}, 0xC0FE, 0xC010};
const EnigmaCase kRanged = {{EnigmaCallShape::kRanged, 0x9000, 0x9180, true, 0x9000}, 0x9000, 0x9040, true};

EnigmaCase with(EnigmaCase c, bool names_loader, size_t uncalled, bool cut) {
    c.boot_names_loader = names_loader;
    c.uncalled_files = uncalled;
    c.last_cut_short = cut;
    return c;
}

const FamilyCase kCases[] = {
    {"RackItMsbImmediateKey", [](Writer* w) { write_rack_it(w, kMsbImmediate, RackItKeyForm::kImmediate); }},
    {"RackItLsbZeroPageKeyCheckFromZero",
     [](Writer* w) { write_rack_it(w, kLsbZeroCheck, RackItKeyForm::kZeroPage79); }},
    {"RackItSevenByteHeader", [](Writer* w) { write_rack_it(w, kSevenByte, RackItKeyForm::kZeroPage7C); }},
    {"RackItWrongCheck", [](Writer* w) { write_rack_it(w, kMsbImmediate, RackItKeyForm::kImmediate, 1); }},
    {"RackItPlainDecoyInTheBoot", write_rack_it_plain_decoy},
    {"RackItBootAtAnotherAddress", [](Writer* w) { write_rack_it_without_boot(w, RackItMiss::kOtherAddress); }},
    {"RackItBootPatternsNotEnciphered",
     [](Writer* w) { write_rack_it_without_boot(w, RackItMiss::kPatternsPlain); }},
    {"RackItBootKeyOfUnknownForm", [](Writer* w) { write_rack_it_without_boot(w, RackItMiss::kUnknownZeroPage); }},
    {"EnigmaTwoPagesThroughVector", [](Writer* w) { write_enigma(w, kTwoPagesThroughVector); }},
    {"EnigmaTwoPagesDirectJump", [](Writer* w) { write_enigma(w, kTwoPagesDirect); }},
    {"EnigmaOnePage", [](Writer* w) { write_enigma(w, kOnePage); }},
    {"EnigmaRanged", [](Writer* w) { write_enigma(w, kRanged); }},
    {"EnigmaMoreFilesThanCalls", [](Writer* w) { write_enigma(w, with(kOnePage, true, 2, false)); }},
    {"EnigmaFileCutShort", [](Writer* w) { write_enigma(w, with(kRanged, true, 0, true)); }},
    // The first hundred-odd pilot bytes lost, as to a motor's start or a
    // worn leader: still Enigma's, not a failing Freeload block.
    {"EnigmaPilotsMissingTheirFirstBytes",
     [](Writer* w) {
         EnigmaCase c = kTwoPagesThroughVector;
         c.pilot_bytes = 640;
         write_enigma(w, c);
     }},
    {"EnigmaThreePageBoot",
     [](Writer* w) {
         EnigmaCase c = kTwoPagesThroughVector;
         c.boot.jump_to = c.vector = 0x82FE;
         c.three_page_boot = true;
         write_enigma(w, c);
     }},
    {"EnigmaWithoutFindableAddresses", [](Writer* w) { write_enigma(w, with(kTwoPagesThroughVector, false, 1, false)); }},
};

bool ours(LoaderFamily family) { return family == LoaderFamily::kRackIt || family == LoaderFamily::kEnigma; }

class RackItEnigmaFamilies : public ::testing::TestWithParam<FamilyTableRow> {};

TEST_P(RackItEnigmaFamilies, ReadBackByteForByte) {
    Writer w = write_row(GetParam(), 3);
    const TapeCatalog catalog = catalog_written(&w);
    std::vector<size_t> files;
    for (const CatalogEntry& entry : catalog.entries) {
        if (ours(entry.family)) files.push_back(entry.pilot_offset);
    }
    // Every block is a file of its own, from its pilot.
    EXPECT_EQ(files, w.files);
    expect_blocks(found_blocks(catalog, [](const TapeBlock& b) { return ours(b.family); }), w.blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, RackItEnigmaFamilies,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kDistortions)),
                         family_row_name);

}  // namespace

namespace {

// An Enigma boot and its files, a Freeload block (the same pilot byte and
// sync, a shorter pilot), a Rack-It boot and blocks, then an Enigma file
// after a boot that names no Enigma loader: each file by its own family,
// none taken for a look-alike.
TEST(RackItEnigmaFamiliesMixed, NoFileTakenForAnother) {
    Writer w(kDistortions[0], 7);
    const size_t enigma_boot_at = w.here();
    write_enigma(&w, kTwoPagesThroughVector);
    const size_t freeload_at = w.here();
    const std::vector<uint8_t> freeload = xor_block_bytes(kFreeloadGroup.layouts[0], test_program("", 0x3000, 900, 71));
    std::vector<uint8_t> p;
    append_two_width_block(&p, kFreeload, 128, freeload.data(), freeload.size());
    w.pulses(p);
    w.silence();
    const size_t rack_it_boot_at = w.here();
    write_rack_it(&w, kLsbZeroCheck, RackItKeyForm::kZeroPage79);
    const size_t enigma_file_at = w.here();
    p.clear();
    append_enigma_file(&p, random_bytes(1000, 72));
    w.pulses(p);
    w.silence();

    const TapeCatalog catalog = catalog_written(&w);
    std::vector<std::pair<LoaderFamily, size_t>> expected = {{LoaderFamily::kRomLoader, enigma_boot_at}};
    for (size_t i = 0; i < 4; ++i) expected.emplace_back(LoaderFamily::kEnigma, w.files[i]);
    expected.emplace_back(LoaderFamily::kFreeload, freeload_at);
    expected.emplace_back(LoaderFamily::kRomLoader, rack_it_boot_at);
    for (size_t i = 4; i < w.files.size(); ++i) expected.emplace_back(LoaderFamily::kRackIt, w.files[i]);
    expected.emplace_back(LoaderFamily::kEnigma, enigma_file_at);
    EXPECT_EQ(files_of(catalog), expected);
    // The last Enigma file: no boot of its own names its addresses.
    ASSERT_FALSE(catalog.entries.empty());
    ASSERT_FALSE(catalog.entries.back().blocks.empty());
    EXPECT_FALSE(catalog.entries.back().blocks.front().has_address);
    EXPECT_EQ(catalog.entries.back().blocks.front().size, 1000u);
}

}  // namespace
