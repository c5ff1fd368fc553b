/*
 * Turns a recorded tape into TAP data. read_recording picks the stereo channel, then runs every
 * reading setting over the samples in one chunked pass. EdgePass makes each hysteresis level's
 * edges, pulse_ends turns them into pulse ends, and each setting's writer output is spooled to a
 * temporary file and scanned into a catalog. The setting with the most fitting blocks becomes the
 * base, and plan_spans marks stretches another setting reads better. Without such stretches the
 * base spool goes straight to the sink. Otherwise SpoolCursors replay the needed spools, merged by
 * time, keeping each pulse only from the setting that owns its moment.
 */
#include "recording/recording_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "recording/edge_reader.h"
#include "recording/tap_pulse_writer.h"

namespace {

// Frames read at a time: memory stays the same whatever the recording's length.
constexpr size_t kChunkFrames = 1 << 15;

// Pulses in the widths tape loaders write (cycles), for telling which
// channel of a stereo recording carries the tape.
constexpr double kTapePulseShortest = 120;
constexpr double kTapePulseLongest = 1600;

// Runs the edge readings over the recording once, a chunk at a time, and
// hands each reading's edges of a chunk to `take(reading, edges)`.
class EdgePass {
public:
    // One EdgeFrontEnd feeds every hysteresis level, so filtering and the crossing search run once
    // per sample however many readings there are.
    EdgePass(AudioFile* file, int channel, const std::vector<float>& hysteresis_levels)
        : file_(file), channel_(channel), front_(file->format().sample_rate) {
        for (float level : hysteresis_levels) readings_.emplace_back(level);
        edges_.resize(readings_.size());
    }

    // Reads from the file's current position to its end. A false from take stops the pass and
    // returns false without touching *reason.
    template <class Take>
    bool run(Take&& take, std::string* reason) {
        const AudioFormat& format = file_->format();
        const size_t channels = static_cast<size_t>(format.channels);
        std::vector<float> interleaved(kChunkFrames * channels);
        std::vector<float> mono(kChunkFrames);
        uint64_t at = 0;
        for (;;) {
            const size_t got = file_->read(interleaved.data(), kChunkFrames);
            if (got == 0) break;
            const float* samples = interleaved.data();
            if (channels > 1) {
                for (size_t i = 0; i < got; ++i) mono[i] = interleaved[i * channels + static_cast<size_t>(channel_)];
                samples = mono.data();
            }
            waves_.clear();
            // at is the absolute frame number of the chunk's first sample, so half-wave times
            // count from the start of the recording.
            front_.run(samples, got, at, &waves_);
            at += got;
            if (!hand_on(take, at)) return false;
        }
        waves_.clear();
        front_.finish(&waves_);
        if (!hand_on(take, at)) return false;
        // Checked after the loop because read returns 0 for an error as for the end; frames_ is
        // set only by a pass that completes.
        if (file_->failed()) {
            *reason = "reading failed after " + std::to_string(at) + " frames: " + file_->error();
            return false;
        }
        frames_ = at;
        return true;
    }
    uint64_t frames() const { return frames_; }

private:
    template <class Take>
    bool hand_on(Take& take, uint64_t at) {
        // Each reading's list is cleared first, so take sees only the edges of the half-waves just
        // produced, while each EdgeReading keeps its trigger state across chunks.
        for (size_t r = 0; r < readings_.size(); ++r) {
            edges_[r].clear();
            readings_[r].run(waves_, &edges_[r]);
        }
        return take(edges_, at);
    }

    AudioFile* file_;
    int channel_;
    EdgeFrontEnd front_;
    std::vector<EdgeReading> readings_;
    std::vector<std::vector<Edge>> edges_;
    std::vector<HalfWave> waves_;
    uint64_t frames_ = 0;
};

// The hysteresis levels the settings use, each once, and each setting's.
std::vector<float> levels_of(const std::vector<ReadingSetting>& settings, std::vector<size_t>* level_of) {
    // Exact float match: hysteresis 0.3, 0.3, 0.12, 0.12 give levels {0.3, 0.12} and level_of {0,
    // 0, 1, 1}, so settings sharing a level share one EdgeReading.
    std::vector<float> levels;
    for (const ReadingSetting& setting : settings) {
        auto found = std::find(levels.begin(), levels.end(), setting.hysteresis);
        if (found == levels.end()) found = levels.insert(levels.end(), setting.hysteresis);
        level_of->push_back(static_cast<size_t>(found - levels.begin()));
    }
    return levels;
}

// One setting's edges as pulse ends: whole waves end at the falling edge
// (rising when inverted); half-waves at every edge.
template <class Put>
void pulse_ends(const std::vector<Edge>& edges, const ReadingSetting& setting, bool half_waves, Put&& put) {
    const EdgeDirection wave_end = setting.inverted ? EdgeDirection::kRising : EdgeDirection::kFalling;
    for (const Edge& edge : edges) {
        if (!half_waves && edge.direction != wave_end) continue;
        put(PulseEnd{edge.at, edge.direction, setting.inverted});
    }
}

// Stereo: the channel with more pulses of tape widths.
bool choose_channel(AudioFile* file, double clock_hz, RecordingRead* read, std::string* reason) {
    // Only the first two channels are counted and chosen from, each in a full pass. At 44100 Hz
    // and a 985248 Hz clock a sample is about 22.3 cycles, so falling edges 17 samples apart
    // (about 380 cycles) count and edges 100 apart (about 2230) do not.
    const int channels = read->format.channels;
    if (channels == 1) return true;
    const double cycles_per_sample = clock_hz / read->format.sample_rate;
    std::vector<uint64_t> counts(static_cast<size_t>(channels));
    for (int channel = 0; channel < channels && channel < 2; ++channel) {
        if (!file->rewind()) {
            *reason = "cannot go back to its start for another pass";
            return false;
        }
        EdgePass pass(file, channel, {0.3f});
        double last = -1;
        uint64_t count = 0;
        const auto take = [&](const std::vector<std::vector<Edge>>& edges, uint64_t) {
            for (const Edge& edge : edges[0]) {
                if (edge.direction != EdgeDirection::kFalling) continue;
                const double width = (edge.at - last) * cycles_per_sample;
                if (last >= 0 && width >= kTapePulseShortest && width <= kTapePulseLongest) ++count;
                last = edge.at;
            }
            return true;
        };
        if (!pass.run(take, reason)) return false;
        counts[static_cast<size_t>(channel)] = count;
    }
    // A tie keeps the left channel.
    const int chosen = counts[1] > counts[0] ? 1 : 0;
    read->channel = chosen;
    const uint64_t other = counts[static_cast<size_t>(1 - chosen)];
    const uint64_t mine = counts[static_cast<size_t>(chosen)];
    const char* names[] = {"left", "right"};
    // With 1000 pulses on the chosen side and 250 on the other, the note gives 25%; equal counts,
    // both zero included, get the same-signal wording.
    read->channel_note = std::string(names[chosen]) + " of " + std::to_string(channels) +
                         (mine == other ? ", both carry the same tape signal"
                                        : std::string(", the stronger tape signal (the ") + names[1 - chosen] +
                                              " has " + std::to_string(mine > 0 ? other * 100 / mine : 0) +
                                              "% of its tape pulses)");
    // Rewound again for the caller's pass; on failure the comma expression sets *reason and yields
    // false.
    return file->rewind() || (*reason = "cannot go back to its start for another pass", false);
}

uint32_t fits(const TapeCatalog& catalog) {
    uint32_t count = 0;
    for (const CatalogEntry& entry : catalog.entries) {
        for (const TapeBlock& block : entry.blocks) count += block.check == CheckState::kFits ? 1 : 0;
    }
    return count;
}

bool overlaps(uint64_t a_from, uint64_t a_to, uint64_t b_from, uint64_t b_to) { return a_from < b_to && b_from < a_to; }

// Every file another setting reads with more fitting blocks than the kept
// reading has over the same stretch is read with that setting: whole files,
// since a family reads a data block by the header before it.
std::vector<ReadingSpan> plan_spans(const std::vector<TapeCatalog>& catalogs, size_t base, uint32_t clock) {
    std::vector<const TapeBlock*> kept;
    for (const CatalogEntry& entry : catalogs[base].entries) {
        for (const TapeBlock& block : entry.blocks) {
            if (block.check == CheckState::kFits) kept.push_back(&block);
        }
    }
    std::vector<ReadingSpan> spans;
    for (size_t r = 0; r < catalogs.size(); ++r) {
        if (r == base) continue;
        for (const CatalogEntry& entry : catalogs[r].entries) {
            const uint64_t from = entry.start_cycles, to = entry.end_cycles;
            uint32_t mine = 0;
            for (const TapeBlock& block : entry.blocks) mine += block.check == CheckState::kFits ? 1 : 0;
            const auto theirs = std::count_if(kept.begin(), kept.end(), [&](const TapeBlock* k) {
                return overlaps(from, to, k->start_cycles, k->end_cycles);
            });
            // An entry becomes a span only with more fitting blocks than the base has overlapping
            // it (3 against 2, say), and only if no span already taken overlaps it. Earlier
            // settings, and earlier entries within a catalog, get first claim.
            if (mine <= static_cast<uint32_t>(theirs) ||
                std::any_of(spans.begin(), spans.end(),
                            [&](const ReadingSpan& s) { return overlaps(from, to, s.from_cycles, s.to_cycles); })) {
                continue;
            }
            spans.push_back({from, to, r});
        }
    }
    // Sorted by start for the margin step and for owner, which stops at the first span beginning
    // after a time.
    std::sort(spans.begin(), spans.end(),
              [](const ReadingSpan& a, const ReadingSpan& b) { return a.from_cycles < b.from_cycles; });
    // A little on either side, that the first and the last pulse (whose
    // ends fall on the stretch's edges) come from the same reading; never
    // into the next stretch.
    const uint64_t margin = clock / 100;
    // The margin is clock/100 cycles, 9852 at 985248 Hz. A start moves back by it but not before
    // the previous span's already widened end, and an end moves on by it but not past the next
    // span's start.
    for (size_t i = 0; i < spans.size(); ++i) {
        const uint64_t floor = i > 0 ? spans[i - 1].to_cycles : 0;
        spans[i].from_cycles = spans[i].from_cycles > floor + margin ? spans[i].from_cycles - margin : floor;
        const uint64_t ceiling = i + 1 < spans.size() ? spans[i + 1].from_cycles : UINT64_MAX;
        spans[i].to_cycles = spans[i].to_cycles + margin < ceiling ? spans[i].to_cycles + margin : ceiling;
    }
    return spans;
}

struct TapeOut {
    TapeOut(const TapHeaderFields& header, const CatalogOptions& options, double rate, uint32_t clock)
        : scanner(header, options), writer(rate, clock, header.version) {}
    TapeScanner scanner;
    TapPulseWriter writer;
    // The writer's pending bytes go to the scanner, then to the sink if there is one, then are
    // cleared; an empty sink or no bytes count as taken.
    bool drain(const TapBytesSink& sink) {
        std::vector<uint8_t>& bytes = writer.bytes();
        scanner.feed(bytes.data(), bytes.size());
        const bool taken = !sink || bytes.empty() || sink(bytes.data(), bytes.size());
        bytes.clear();
        return taken;
    }
};

// Each reading's TAP data, kept on disk (a temporary file the system
// removes) for the splice: memory stays flat, and the recording is decoded
// once.
class Spool {
public:
    // std::tmpfile can fail; ok() is then false, write does nothing and rewound returns nullptr.
    Spool() : file_(std::tmpfile()) {}
    ~Spool() {
        if (file_ != nullptr) std::fclose(file_);
    }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    bool ok() const { return file_ != nullptr && !failed_; }
    void write(const std::vector<uint8_t>& bytes) {
        // A short write sets failed_, which ok() reports from then on.
        if (file_ != nullptr && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            failed_ = true;
        }
    }
    FILE* rewound() {
        if (file_ == nullptr || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return nullptr;
        return file_;
    }

private:
    FILE* file_;
    bool failed_ = false;
};

// A reading's spooled pulses again, each with the tape time it ends at.
// Version 2: half-waves, the first two the pause before the first wave,
// then a wave's first half, its second, and so on.
class SpoolCursor {
public:
    SpoolCursor(FILE* file, const ReadingSetting& setting, bool half_waves)
        : file_(file), setting_(setting), half_waves_(half_waves), buffer_(1 << 16) {}
    // False at the end of the data.
    bool next(PulseEnd* end, double samples_per_cycle) {
        uint32_t cycles = 0;
        uint8_t b;
        if (!byte(&b)) return false;
        if (b != 0) {
            cycles = 8u * b;
        } else {
            uint8_t c[3];
            if (!byte(&c[0]) || !byte(&c[1]) || !byte(&c[2])) return false;
            cycles = c[0] | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16;
        }
        time_ += cycles;
        const EdgeDirection wave_end = setting_.inverted ? EdgeDirection::kRising : EdgeDirection::kFalling;
        const EdgeDirection other = setting_.inverted ? EdgeDirection::kFalling : EdgeDirection::kRising;
        // The running cycle total is turned back into samples, so ends from every spool can be
        // compared and fed to one writer.
        end->at = static_cast<double>(time_) * samples_per_cycle;
        // In half-wave mode the directions alternate starting with the non-wave-end one: count 0
        // other, 1 wave end, 2 other, and so on.
        end->direction = !half_waves_ || count_ % 2 == 1 ? wave_end : other;
        end->inverted = setting_.inverted;
        ++count_;
        return true;
    }

private:
    bool byte(uint8_t* b) {
        if (at_ == size_) {
            size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
            at_ = 0;
            if (size_ == 0) return false;
        }
        *b = buffer_[at_++];
        return true;
    }
    FILE* file_;
    ReadingSetting setting_;
    bool half_waves_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, size_ = 0;
    uint64_t time_ = 0;
    uint64_t count_ = 0;
};

}  // namespace

std::string reading_label(const ReadingSetting& setting) {
    return std::string(setting.inverted ? "rising" : "falling") + " edges, hysteresis " +
           std::to_string(std::lround(setting.hysteresis * 100)) + "%";
}

// Order matters: the first of equally good settings becomes the base, and earlier settings claim
// spans first. The result is 0.3 falling, 0.3 rising, 0.12 falling, 0.12 rising.
std::vector<ReadingSetting> default_reading_settings() {
    std::vector<ReadingSetting> settings;
    for (float level : {0.3f, 0.12f}) {
        settings.push_back({level, false});
        settings.push_back({level, true});
    }
    return settings;
}

TapHeaderFields recording_tap_header(Machine machine, Video video) {
    std::vector<uint8_t> bytes;
    const bool c16 = machine == Machine::kC16;
    // Header bytes are written and parsed back, so the fields are exactly what write_tap_header
    // produces: version 2 for the C16/Plus4, 1 otherwise. The Machine value serves as the platform
    // byte, matching kClocks' row order.
    write_tap_header(&bytes, c16 ? 2 : 1, 0, static_cast<uint8_t>(machine), static_cast<uint8_t>(video), c16);
    return read_tap_header(bytes);
}

bool read_recording(const char* path, const RecordingOptions& options, RecordingRead* read, std::string* reason,
                    const TapBytesSink& sink) {
    *read = RecordingRead{};
    read->settings = options.settings;
    if (options.settings.empty()) {
        *reason = "no edge setting to read it with";
        return false;
    }
    AudioFile file;
    if (!file.open(path, reason)) return false;
    read->format = file.format();
    const double rate = read->format.sample_rate;
    const uint32_t clock = machine_clock(options.machine, options.video);
    const TapHeaderFields header = recording_tap_header(options.machine, options.video);
    // Version 2, the C16/Plus4's, gets a pulse end at every edge instead of one per whole wave.
    const bool half_waves = header.version == 2;
    if (!choose_channel(&file, clock, read, reason)) return false;

    // Every setting at once: one pass, a scan each.
    std::vector<size_t> level_of;
    const std::vector<float> levels = levels_of(options.settings, &level_of);
    const size_t count = options.settings.size();
    std::vector<std::unique_ptr<TapeOut>> outs;
    std::vector<std::unique_ptr<Spool>> spools;
    for (size_t s = 0; s < count; ++s) {
        // These first-pass scanners use default CatalogOptions; options.catalog reaches only the
        // spliced scan below.
        outs.push_back(std::make_unique<TapeOut>(header, CatalogOptions{}, rate, clock));
        spools.push_back(std::make_unique<Spool>());
        if (!spools.back()->ok()) {
            *reason = "no temporary file to keep its readings in";
            return false;
        }
    }
    EdgePass first(&file, read->channel, levels);
    const auto hand_over = [&](size_t s) {
        // Spooled before drain, because drain clears the writer's bytes; the scanner sees them,
        // but no sink does yet.
        spools[s]->write(outs[s]->writer.bytes());
        outs[s]->drain(nullptr);
    };
    const auto take_all = [&](const std::vector<std::vector<Edge>>& edges, uint64_t) {
        for (size_t s = 0; s < count; ++s) {
            TapeOut& out = *outs[s];
            pulse_ends(edges[level_of[s]], options.settings[s], half_waves,
                       [&](const PulseEnd& end) { out.writer.add(end); });
            hand_over(s);
        }
        return true;
    };
    if (!first.run(take_all, reason)) return false;
    const uint64_t frames = first.frames();
    std::vector<TapeCatalog> catalogs;
    for (size_t s = 0; s < count; ++s) {
        outs[s]->writer.finish(static_cast<double>(frames));
        hand_over(s);
        catalogs.push_back(outs[s]->scanner.finish());
        for (const CatalogEntry& entry : catalogs.back().entries) {
            for (const TapeBlock& block : entry.blocks) {
                // Hiss and hum give no block a named family reads, nor a long pilot.
                if (block.family != LoaderFamily::kUnknownTurbo || block.check == CheckState::kFits) {
                    read->tape_signal = true;
                }
            }
        }
    }
    outs.clear();
    // A header promising more frames than were read is reported first; libsndfile's cut_short flag
    // is used only when it does not.
    if (read->format.frames > frames) {
        read->warning = "the recording ends after " + std::to_string(frames) + " of the " +
                        std::to_string(read->format.frames) + " frames its header gives: cut short?";
    } else if (read->format.cut_short) {
        read->warning = "the file ends before its header says it does: cut short? Read as far as it goes";
    }

    size_t base = 0;
    for (size_t s = 1; s < count; ++s) {
        // Strictly greater, so among equal counts the earliest setting stays the base.
        if (fits(catalogs[s]) > fits(catalogs[base])) base = s;
    }
    read->base = base;
    read->spans = plan_spans(catalogs, base, clock);
    // This shortcut needs no spans and no keep_payloads, since that option reaches only the
    // spliced scan's CatalogOptions.
    if (read->spans.empty() && !options.catalog.keep_payloads) {
        // One reading kept whole: its scan stands, its spool is the TAP.
        read->catalog = std::move(catalogs[base]);
        read->catalog.header.length_field = static_cast<uint32_t>(read->catalog.file_size - kTapHeaderBytes);
        if (!sink) return true;
        FILE* spooled = spools[base]->rewound();
        std::vector<uint8_t> buffer(1 << 16);
        for (;;) {
            const size_t got = spooled != nullptr ? std::fread(buffer.data(), 1, buffer.size(), spooled) : 0;
            if (got == 0) break;
            if (!sink(buffer.data(), got)) {
                *reason = "the converted tape could not be written";
                return false;
            }
        }
        if (spooled == nullptr || std::ferror(spooled) != 0 || !spools[base]->ok()) {
            *reason = "its readings could not be kept in a temporary file";
            return false;
        }
        return true;
    }
    catalogs.clear();

    // The kept readings, spliced: each stretch's pulses from its setting's
    // spooled reading, in time order, into one TAP.
    const double samples_per_cycle = rate / clock;
    // Spans are sorted and disjoint, so the search stops at the first span starting after the
    // time; a time in no span belongs to the base.
    const auto owner = [&](double at) {
        const double cycles = at / samples_per_cycle;
        for (const ReadingSpan& span : read->spans) {
            if (cycles < static_cast<double>(span.from_cycles)) break;
            if (cycles < static_cast<double>(span.to_cycles)) return span.setting;
        }
        return base;
    };
    // Only the base and settings owning a span get cursors; the others stay null with more false
    // and so never join the merge.
    std::vector<std::unique_ptr<SpoolCursor>> cursors(count);
    std::vector<PulseEnd> next(count);
    std::vector<bool> more(count, false);
    const auto take_used = [&](size_t s) {
        FILE* spooled_file = spools[s]->rewound();
        if (spooled_file == nullptr || !spools[s]->ok()) return false;
        cursors[s] = std::make_unique<SpoolCursor>(spooled_file, options.settings[s], half_waves);
        more[s] = cursors[s]->next(&next[s], samples_per_cycle);
        return true;
    };
    bool spooled = take_used(base);
    for (const ReadingSpan& span : read->spans) {
        if (!cursors[span.setting]) spooled = spooled && take_used(span.setting);
    }
    if (!spooled) {
        *reason = "its readings could not be kept in a temporary file";
        return false;
    }
    TapeOut out(header, options.catalog, rate, clock);
    uint64_t since_drain = 0;
    for (;;) {
        // The earliest pulse end among the readings used.
        size_t s = count;
        for (size_t r = 0; r < count; ++r) {
            // The reading with the earliest pending end is taken next; on equal times the
            // lower-index setting goes first.
            if (more[r] && (s == count || next[r].at < next[s].at)) s = r;
        }
        if (s == count) break;
        // Every used reading is advanced through its whole spool, but only the owner of that
        // moment puts pulses into the output.
        if (owner(next[s].at) == s) out.writer.add(next[s]);
        more[s] = cursors[s]->next(&next[s], samples_per_cycle);
        // Drained every 65536 pulse ends to keep the writer's buffer small; a sink refusing the
        // bytes ends the read with a reason.
        if (++since_drain == (1 << 16)) {
            since_drain = 0;
            if (!out.drain(sink)) {
                *reason = "the converted tape could not be written";
                return false;
            }
        }
    }
    out.writer.finish(static_cast<double>(frames));
    if (!out.drain(sink)) {
        *reason = "the converted tape could not be written";
        return false;
    }
    read->catalog = out.scanner.finish();
    read->catalog.header.length_field = static_cast<uint32_t>(read->catalog.file_size - kTapHeaderBytes);
    return true;
}

size_t setting_of_block(const RecordingRead& read, const TapeBlock& block) {
    // A block belongs to the span holding its midpoint: cycles 1000 to 3000 are looked up at 2000,
    // and outside every span it is the base's.
    const uint64_t middle = block.start_cycles + (block.end_cycles - block.start_cycles) / 2;
    for (const ReadingSpan& span : read.spans) {
        if (middle >= span.from_cycles && middle < span.to_cycles) return span.setting;
    }
    return read.base;
}
