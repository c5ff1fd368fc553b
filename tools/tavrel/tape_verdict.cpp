#include "tape_verdict.h"

#include <cstdio>

#include "decoding/scan_events.h"
#include "tape_check.h"

namespace {

// The ROM loaders' headers carry a file type; 4 is a sequential file's.
constexpr uint8_t kSequentialFileType = 4;

bool is_rom_family(LoaderFamily family) {
    return family == LoaderFamily::kRomLoader || family == LoaderFamily::kVic20RomLoader ||
           family == LoaderFamily::kC16RomLoader;
}

std::string file_label(const CatalogEntry& entry, size_t number) {
    std::string label = "file " + std::to_string(number);
    if (!entry.unnamed) label += " (" + entry.name + ")";
    return label;
}

std::string block_place(const TapeBlock& block, uint32_t clock_hz) {
    return std::string(block_kind_name(block.kind)) + " block at " + hex_offset(block.offset) + " (" +
           format_tape_time(block.start_cycles, clock_hz) + ")";
}

// What a failing block held: a reader that gave up partway read fewer
// bytes than its header announced.
std::string failure_text(const TapeBlock& block, const CatalogEntry& entry) {
    const uint32_t announced =
        entry.has_addresses && entry.end_address > entry.start_address ? entry.end_address - entry.start_address : 0;
    if (block.kind == BlockKind::kData && announced > block.size) {
        return " fails its check: it breaks off after " + std::to_string(block.size) + " of " +
               counted(announced, "byte");
    }
    return " fails its check";
}

// A block and the repeats after it are one unit: it is damaged only when no
// copy's check fits, as the loader then recovers from the other copy (said
// as a note). The data ending inside a block cuts the tape short, whichever
// copy it is.
void check_blocks(const TapeCatalog& catalog, TapeVerdict* verdict) {
    const uint32_t clock = catalog.machine.clock_hz;
    for (size_t i = 0; i < catalog.entries.size(); ++i) {
        const CatalogEntry& entry = catalog.entries[i];
        const std::string file = file_label(entry, i + 1) + ": ";
        const std::vector<TapeBlock>& blocks = entry.blocks;
        bool loads_data = false;
        for (size_t first = 0; first < blocks.size();) {
            size_t end = first + 1;
            while (end < blocks.size() && blocks[end].repeat) ++end;
            bool fits = false;
            for (size_t copy = first; copy < end; ++copy) fits = fits || blocks[copy].check == CheckState::kFits;
            for (size_t copy = first; copy < end; ++copy) {
                const TapeBlock& block = blocks[copy];
                loads_data = loads_data || block.kind != BlockKind::kHeader;
                if (block.check != CheckState::kFails) continue;
                if (block.end_offset >= catalog.file_size) {
                    verdict->add(Verdict::kCutShort, file + "the tape ends inside its " + block_place(block, clock),
                                 block.offset);
                } else if (!fits) {
                    verdict->add(Verdict::kDamaged, file + block_place(block, clock) + failure_text(block, entry),
                                 block.offset);
                    break;  // one line for the unit: its first copy
                } else {
                    verdict->add(Verdict::kGood, file + block_place(block, clock) + failure_text(block, entry) +
                                                     ", another copy fits", block.offset);
                }
            }
            first = end;
        }
        // A header with no data after it: the load it announces never
        // completes. A sequential file's header announces no addresses'
        // worth of data (its records follow as blocks of their own).
        const TapeBlock* header = blocks.empty() ? nullptr : &blocks.front();
        const bool announces = header != nullptr && header->has_range && header->range_end > header->range_start &&
                               !(is_rom_family(header->family) && header->type == kSequentialFileType);
        if (!loads_data && announces) {
            const TapeBlock& last = blocks.back();
            const bool at_end = i + 1 == catalog.entries.size();
            verdict->add(at_end ? Verdict::kCutShort : Verdict::kDamaged,
                         file + "no data follows its " + block_place(blocks.front(), clock) +
                             (at_end ? ": the tape ends first" : ""),
                         last.offset);
        }
    }
}

}  // namespace

const char* verdict_name(Verdict verdict) {
    switch (verdict) {
        case Verdict::kGood: return "good";
        case Verdict::kUnreadStretches: return "unread stretches";
        case Verdict::kOddHeader: return "odd header";
        case Verdict::kDamaged: return "damaged";
        case Verdict::kCutShort: return "cut short";
        case Verdict::kNotATape: return "not a tape";
    }
    return "";
}

int verdict_exit_status(Verdict verdict) {
    return verdict == Verdict::kGood ? 0 : static_cast<int>(verdict) + 1;
}

void TapeVerdict::add(Verdict kind, std::string reason, size_t offset) {
    if (kind > verdict) verdict = kind;
    findings.push_back({kind, std::move(reason), offset});
}

TapeVerdict not_a_tape(const std::string& reason) {
    TapeVerdict verdict;
    verdict.add(Verdict::kNotATape, reason);
    return verdict;
}

TapeVerdict verdict_of(const TapeCatalog& catalog) {
    TapeVerdict verdict;
    if (catalog.file_size < kTapHeaderBytes) {
        return not_a_tape(catalog.file_size == 0 ? "an empty file"
                                                 : "too short for a TAP file (" + counted(catalog.file_size, "byte") +
                                                       "; the header alone takes 20)");
    }
    // A signature that is not a TAP file's on a file where no reader finds a
    // block is another kind of file; with blocks found it is a tape whose
    // header was damaged.
    if (!catalog.header.signature_ok && catalog.entries.empty()) {
        return not_a_tape("no TAP signature and no block found: not a TAP file");
    }
    for (const std::string& line : catalog.header_problems) verdict.add(Verdict::kOddHeader, line);
    const std::string length = tape_length_problem(catalog);
    if (!length.empty()) verdict.add(Verdict::kCutShort, length);
    check_blocks(catalog, &verdict);
    for (const UnreadStretch& stretch : catalog.unread) {
        const uint32_t clock = catalog.machine.clock_hz;
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%.1f s",
                 tape_seconds(stretch.end_cycles - stretch.start_cycles, clock));
        verdict.add(Verdict::kUnreadStretches,
                    std::string("no reader understood ") + seconds + " from " +
                        format_tape_time(stretch.start_cycles, clock) + " (about " + counted(stretch.pulses, "pulse") +
                        " at " + hex_offset(stretch.offset) + "-" + hex_offset(stretch.end_offset) + ")",
                    stretch.offset);
    }
    // The readers' own words on headers: one whose repeat served the
    // loader leaves the tape good, any other is damage.
    const std::string recovered = "the repeat copy is used";
    for (const std::string& problem : catalog.problems) {
        const bool note = problem.size() >= recovered.size() &&
                          problem.compare(problem.size() - recovered.size(), recovered.size(), recovered) == 0;
        verdict.add(note ? Verdict::kGood : Verdict::kDamaged, problem);
    }
    return verdict;
}
