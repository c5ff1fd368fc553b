#include "catalogue/tape_catalog.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "catalogue/block_arbitration.h"
#include "catalogue/unknown_loader_finder.h"
#include "model/player_tally.h"
#include "container/pulse_reader.h"
#include "decoding/scan_events.h"
#include "container/tap_header_check.h"
#include "decoding/two_width/decoder.h"

namespace {

// Read at a time from disk; the pulses' state carries over between chunks.
constexpr size_t kChunkBytes = 1 << 16;

// Every family's detector, each fed every pulse once: the ROM loader's
// first in each batch, so that the boot file it reads is known to the
// others when they reach the pulses after it; the unknown-loader finder
// last.
struct Detectors {
    explicit Detectors(ScanEvents* events) {
        for (size_t i = 0; i < kFamilyRowCount; ++i) {
            const FamilyRow& row = kFamilyRows[i];
            if (row.make == nullptr) continue;
            if (row.family == LoaderFamily::kRomLoader) {
                rom = row.make(events);
            } else {
                others.push_back(row.make(events));
            }
        }
        finder = make_unknown_loader_finder(events);
    }

    // Pulses go into the window and on to the detectors a batch at a time:
    // each detector's loop stays in the cache, and the window still holds
    // the pulses before the batch that the detectors look back at.
    void operator()(const Pulse& pulse) {
        runs.add(pulse);
        window->put(count, pulse);
        if (++count - handed == kBatch) flush();
    }

    void flush() {
        if (rom) rom->steps(*window, handed, count);
        for (const std::unique_ptr<FamilyDetector>& detector : others) detector->steps(*window, handed, count);
        finder->steps(*window, handed, count);
        handed = count;
    }

    void finish(size_t end_offset, uint64_t total_cycles) {
        flush();
        if (rom) rom->finish(end_offset, total_cycles);
        for (const std::unique_ptr<FamilyDetector>& detector : others) detector->finish(end_offset, total_cycles);
        finder->finish(end_offset, total_cycles);
    }

    static constexpr uint64_t kBatch = 1024;
    static_assert(PulseWindow::kSize >= kBatch + kDetectorHistory && PulseWindow::kSize >= kBatch + kDecoderHistory);

    std::unique_ptr<PulseWindow> window = std::make_unique<PulseWindow>();
    uint64_t count = 0;   // pulses put in the window
    uint64_t handed = 0;  // pulses handed to the detectors
    std::unique_ptr<FamilyDetector> rom;
    std::vector<std::unique_ptr<FamilyDetector>> others;
    std::unique_ptr<FamilyDetector> finder;
    PulseRuns runs;
};

std::string unnamed_description(uint64_t start_cycles, uint32_t clock_hz) {
    return "(unnamed block at " + format_tape_time(start_cycles, clock_hz) + ")";
}

// The unknown loaders' blocks whose pilot a named family claimed are no
// blocks: a run of equal bytes inside a named block's data, say.
void drop_claimed(ScanEvents* events) {
    std::vector<ClaimedSpan>& claims = events->claims;
    std::sort(claims.begin(), claims.end(),
              [](const ClaimedSpan& a, const ClaimedSpan& b) { return a.from < b.from; });
    std::vector<size_t> reach(claims.size());  // the furthest end among claims[0..i]
    for (size_t i = 0; i < claims.size(); ++i) {
        reach[i] = std::max(claims[i].to, i > 0 ? reach[i - 1] : 0);
    }
    std::vector<TapeBlock>& blocks = events->blocks;
    const auto claimed = [&](const TapeBlock& block) {
        if (block.family != LoaderFamily::kUnknownTurbo) return false;
        // Claims that begin before the pilot ends; does any reach its start?
        const auto after = std::upper_bound(
            claims.begin(), claims.end(), block.data_offset,
            [](size_t offset, const ClaimedSpan& claim) { return offset < claim.from; });
        const size_t before = static_cast<size_t>(after - claims.begin());
        return before > 0 && reach[before - 1] >= block.offset;
    };
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), claimed), blocks.end());
}

bool begins_file(const TapeBlock& block, const TapeBlock& before, LoaderFamily open_family, uint32_t clock_hz) {
    // A block carries on its own family's load (or, as a control block
    // such as a trigger, the load it ends), never another family's: a
    // chain whose head was lost begins a file of its own. The open file's
    // family decides, not the block before: that may be another family's
    // control block lying inside this load.
    if (block.continues_load) return block.family != open_family && block.kind != BlockKind::kControl;
    return block.starts_load || block.family != before.family ||
           (block.start_cycles >= before.end_cycles &&
            block.start_cycles - before.end_cycles >= clock_hz) ||
           block.pilot_pulses >= kFilePilotPulses;
}

// A block and its repeats are one unit: it fits when one copy fits.
// *repeat_fits: in some unit only a repeat fits.
CheckState file_check(const std::vector<TapeBlock>& blocks, bool* repeat_fits) {
    bool any_fits = false;
    bool any_fails = false;
    CheckState unit = CheckState::kNone;
    CheckState first_copy = CheckState::kNone;
    const auto close_unit = [&] {
        if (unit == CheckState::kFits && first_copy == CheckState::kFails) *repeat_fits = true;
        any_fits = any_fits || unit == CheckState::kFits;
        any_fails = any_fails || unit == CheckState::kFails;
        unit = CheckState::kNone;
    };
    for (const TapeBlock& block : blocks) {
        if (block.kind == BlockKind::kHeader) continue;
        if (!block.repeat) {
            close_unit();
            first_copy = block.check;
        }
        if (block.check == CheckState::kFits || (block.check == CheckState::kFails && unit == CheckState::kNone)) {
            unit = block.check;
        }
    }
    close_unit();
    return any_fails ? CheckState::kFails : any_fits ? CheckState::kFits : CheckState::kNone;
}

void describe_file(CatalogEntry* entry, uint32_t clock_hz) {
    const TapeBlock& first = entry->blocks.front();
    entry->pilot_offset = first.offset;
    entry->family = first.family;
    entry->start_cycles = first.start_cycles;
    entry->unnamed = true;
    for (const TapeBlock& block : entry->blocks) {
        entry->end_cycles = std::max(entry->end_cycles, block.end_cycles);
        if (block.has_name && entry->unnamed) {
            entry->unnamed = false;
            entry->name = block.name;
            entry->type = block.type;
        }
        if (block.has_range && !entry->has_addresses) {
            entry->has_addresses = true;
            entry->start_address = block.range_start;
            entry->end_address = block.range_end;
        }
    }
    // Without a header's range, the span its data blocks load to.
    uint32_t low = 0x10000;
    uint32_t high = 0;
    for (const TapeBlock& block : entry->blocks) {
        if (entry->has_addresses || !block.has_address || !block.has_payload ||
            block.kind == BlockKind::kHeader || block.kind == BlockKind::kControl) {
            continue;
        }
        low = std::min<uint32_t>(low, block.start_address);
        high = std::max<uint32_t>(high, block.start_address + block.size);
    }
    if (!entry->has_addresses && low < high && high <= 0xFFFF) {
        entry->has_addresses = true;
        entry->start_address = static_cast<uint16_t>(low);
        entry->end_address = static_cast<uint16_t>(high);
    }
    entry->check = file_check(entry->blocks, &entry->repeat_fits);
    entry->description = entry->unnamed ? unnamed_description(entry->start_cycles, clock_hz) : entry->name;
}

void finish_catalog(TapeCatalog* catalog, ScanEvents* events, Detectors* detectors,
                    const PulseStream& stream, const MachineChoice& choice) {
    detectors->finish(stream.offset, stream.total_cycles);
    catalog->total_cycles = stream.total_cycles;
    catalog->one_byte_pulses = stream.one_byte_pulses;
    catalog->long_counts = stream.long_counts;
    drop_claimed(events);
    catalog->machine = settle_machine(catalog->header, &events->blocks, choice);
    catalog->header_problems = odd_header_lines(catalog->header);
    drop_weak_look_alikes(&events->blocks);
    unname_turbo_without_headers(&events->blocks);
    catalog->entries = files_from_blocks(std::move(events->blocks), catalog->machine.clock_hz);
    std::vector<CoveredSpan> covered;
    for (const CatalogEntry& entry : catalog->entries) {
        for (const TapeBlock& block : entry.blocks) {
            covered.push_back({block.offset, block.end_offset, block.start_cycles, block.end_cycles});
        }
    }
    catalog->unread = unread_stretches(detectors->runs.runs(), std::move(covered), catalog->machine.clock_hz / 2);
    catalog->problems = std::move(events->problems);
}

}  // namespace

TapeCatalog catalog_tape_bytes(const uint8_t* file, size_t size, const CatalogOptions& options) {
    TapeCatalog catalog;
    catalog.file_size = size;
    if (size < kTapHeaderBytes) return catalog;
    catalog.header = read_tap_header(file);
    ScanEvents events;
    events.keep_payloads = options.keep_payloads;
    Detectors detectors(&events);
    PulseStream stream;
    stream.version = catalog.header.version;
    feed_pulse_stream(&stream, file + kTapHeaderBytes, size - kTapHeaderBytes, detectors);
    finish_catalog(&catalog, &events, &detectors, stream, options.machine_choice);
    return catalog;
}

bool catalog_tape_file(const char* path, TapeCatalog* catalog, const CatalogOptions& options, std::string* reason) {
    *catalog = TapeCatalog{};
    const auto fail = [&](std::string why) {
        if (reason != nullptr) *reason = std::move(why);
        return false;
    };
    const std::string cannot_read = std::string("cannot read ") + path;
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return fail(cannot_read);
    std::vector<uint8_t> buffer(kChunkBytes);
    const size_t got = fread(buffer.data(), 1, kTapHeaderBytes, file);
    if (ferror(file) != 0) {
        fclose(file);
        return fail(cannot_read);
    }
    if (got < kTapHeaderBytes) {
        fclose(file);
        return fail(too_short_for_a_tap(path, got));
    }
    catalog->header = read_tap_header(buffer.data());
    ScanEvents events;
    events.keep_payloads = options.keep_payloads;
    Detectors detectors(&events);
    PulseStream stream;
    stream.version = catalog->header.version;
    uint64_t size = kTapHeaderBytes;
    for (;;) {
        size_t want = buffer.size();
        if (options.read_limit > 0 && size + want > options.read_limit) {
            want = options.read_limit > size ? static_cast<size_t>(options.read_limit - size) : 0;
        }
        const size_t read = want == 0 ? 0 : fread(buffer.data(), 1, want, file);
        if (ferror(file) != 0) {
            fclose(file);
            return fail(cannot_read);
        }
        size += read;
        feed_pulse_stream(&stream, buffer.data(), read, detectors);
        if (options.progress) options.progress(size);
        if (read < buffer.size()) break;
    }
    fclose(file);
    catalog->file_size = size;
    finish_catalog(catalog, &events, &detectors, stream, options.machine_choice);
    return true;
}

struct TapeScanner::State {
    explicit State(const CatalogOptions& options)
        : detectors((events.keep_payloads = options.keep_payloads, &events)), choice(options.machine_choice) {}
    TapeCatalog catalog;
    ScanEvents events;
    Detectors detectors;
    MachineChoice choice;
    PulseStream stream;
};

TapeScanner::TapeScanner(const TapHeaderFields& header, const CatalogOptions& options)
    : state_(std::make_unique<State>(options)) {
    state_->catalog.header = header;
    state_->stream.version = header.version;
}

TapeScanner::~TapeScanner() = default;

void TapeScanner::feed(const uint8_t* data, size_t size) {
    feed_pulse_stream(&state_->stream, data, size, state_->detectors);
}

TapeCatalog TapeScanner::finish() {
    State& state = *state_;
    state.catalog.file_size = state.stream.offset;
    finish_catalog(&state.catalog, &state.events, &state.detectors, state.stream, state.choice);
    return std::move(state.catalog);
}

std::vector<CatalogEntry> files_from_blocks(std::vector<TapeBlock> blocks, uint32_t clock_hz) {
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const TapeBlock& a, const TapeBlock& b) { return a.offset < b.offset; });
    std::vector<CatalogEntry> files;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (files.empty() || begins_file(blocks[i], blocks[i - 1], files.back().blocks.front().family, clock_hz)) {
            files.emplace_back();
        }
        files.back().blocks.push_back(std::move(blocks[i]));
    }
    for (CatalogEntry& file : files) describe_file(&file, clock_hz);
    return files;
}

void add_block(ScanEvents* events, TapeBlock block) { events->blocks.push_back(std::move(block)); }

std::string catalog_index_line(const CatalogEntry& entry) {
    // A name of blanks alone leaves no blank at the line's end.
    return entry.description.empty() ? hex_offset(entry.pilot_offset)
                                     : hex_offset(entry.pilot_offset) + " " + entry.description;
}
