// tavrel convert IN OUT: a cassette recording to the TAP it reads as, or a
// TAP to a WAV of square waves at the tape's own timing, for writing back
// to cassette. Which way is told by IN's content.
#include <cstdio>
#include <string>

#include "commands.h"
#include "recording/audio_file.h"
#include "writers/tap_to_wave.h"
#include "catalogue/tape_catalog.h"
#include "tape_check.h"
#include "scan_progress.h"
#include "tape_source.h"

namespace {

// "6 blocks, every check fits" or "6 blocks, 1 damaged".
std::string block_summary(const TapeCatalog& catalog) {
    uint64_t blocks = 0, damaged = 0;
    for (const CatalogEntry& entry : catalog.entries) {
        for (const TapeBlock& block : entry.blocks) {
            ++blocks;
            damaged += block.check == CheckState::kFails ? 1 : 0;
        }
    }
    return counted(catalog.entries.size(), "file") + ", " + counted(blocks, "block") +
           (damaged == 0 ? "" : ", " + std::to_string(damaged) + " damaged (tavrel info --blocks shows where)");
}

}  // namespace

int run_convert(const ConvertRequest& request) {
    const std::string problem = tape_file_problem(request.in);
    if (!problem.empty()) {
        fprintf(stderr, "tavrel: %s\n", problem.c_str());
        return 1;
    }
    const RecordingChoice choice = recording_choice(request.machine);
    if (is_recording_file(request.in.c_str())) {
        RecordingRead read;
        if (!convert_recording(request.in, request.machine, request.out, &read)) return 1;
        printf("%s: %s; written %s (TAP version %u, %s, %s)\n", request.in.c_str(),
               block_summary(read.catalog).c_str(), request.out.c_str(), read.catalog.header.version,
               machine_name(choice.machine), video_label(choice.video));
        return 0;
    }
    TapeCatalog catalog;
    if (!scan_tape(request.in, &catalog)) return 1;
    WaveOptions options;
    options.sample_rate = request.rate;
    options.clock_hz = catalog.machine.clock_hz;
    std::string reason;
    uint64_t frames = 0;
    if (!write_tap_as_wave(request.in.c_str(), request.out.c_str(), options, &reason, &frames)) {
        fprintf(stderr, "tavrel: %s: %s\n", request.in.c_str(), reason.c_str());
        return 1;
    }
    printf("%s: %s; written %s (%s of 16-bit mono sound at %u Hz, %s %s timing)\n", request.in.c_str(),
           block_summary(catalog).c_str(), request.out.c_str(),
           format_tape_time(frames, request.rate).c_str(), request.rate, machine_name(catalog.machine.machine),
           video_label(catalog.machine.video));
    return 0;
}
