// Rate of reading a cassette recording (what `tavrel info rec.wav` and
// `tavrel convert` run): a tape of Turbo Tape 64 files behind a ROM-loaded
// boot file, rendered through the tests' cassette model (worn: band limit,
// hiss, hum, DC, level swings, wow and flutter) as a 44.1 kHz 16-bit mono
// WAV, then read under every edge setting with every family's decoder, once
// as info reads it and once converted to a TAP (both passes and the
// splicing of stretches other settings read). Prints the median times in
// multiples of real time (CPU time of one core) and the peak memory;
// asserts nothing.
//
// --damaged: dropouts, and the second half of the recording inverted, so
// that half the files are read by another setting and spliced in.
//
// Usage: recording-bench [--minutes N] [--rounds N] [--dir DIR] [--damaged]
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cassette_model.h"
#include "recording/recording_reader.h"
#include "writers/rom/rom_encoder.h"
#include "container/tap_file.h"
#include "writers/two_width/turbo_encoder.h"

namespace {

std::vector<uint8_t> make_tape(double minutes, unsigned seed = 5) {
    std::mt19937 rng(seed);
    std::vector<TapeProgram> programs;
    // A Turbo Tape 64 file of 8 KiB lasts about 24 s.
    const size_t count = static_cast<size_t>(minutes * 60 / 24) + 1;
    for (size_t i = 0; i < count; ++i) {
        TapeProgram p;
        set_program_name(&p, ("PART " + std::to_string(i)).c_str());
        p.load_address = 0x0801;
        p.body.resize(8192);
        for (uint8_t& b : p.body) b = static_cast<uint8_t>(rng());
        programs.push_back(p);
    }
    TapeProgram boot;
    set_program_name(&boot, "BOOT");
    boot.load_address = 0x0801;
    boot.body.assign(200, 0x60);
    return make_turbo_tape(programs, {boot}).bytes;
}

// The CPU time of this thread: the goal is for one core, and the machine
// may be busy with other work.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 5;
    int rounds = 3;
    std::string dir = "/tmp";
    bool damaged = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--minutes" && i + 1 < argc) {
            minutes = atof(argv[++i]);
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = atoi(argv[++i]);
        } else if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--damaged") {
            damaged = true;
        } else {
            fprintf(stderr, "usage: recording-bench [--minutes N] [--rounds N] [--dir DIR] [--damaged]\n");
            return 2;
        }
    }
    const std::vector<uint8_t> tap = make_tape(damaged ? minutes / 2 : minutes);
    CassettePath path{.label = "worn", .band_hz = 9000, .coupling_hz = 25, .noise = 0.01, .hum = 0.04, .dc = 0.08,
                      .level_swing = 0.3, .wow = 0.004, .flutter = 0.002, .amplitude = 0.4};
    if (damaged) {
        // Dropouts deep enough to cost a block now and then.
        path.dropout_every = 0.7;
        path.dropout_level = 0.25;
    }
    std::vector<float> samples = render_tape(tap, path, 44100, kC64PalClock);
    if (damaged) {
        // The second half dubbed the other way up: its files are read by
        // the other polarity and spliced in.
        path.inverted = true;
        const std::vector<float> rest = render_tape(make_tape(minutes / 2, 6), path, 44100, kC64PalClock, 2);
        samples.insert(samples.end(), rest.begin(), rest.end());
    }
    const std::string wav = dir + "/recording-bench-" + std::to_string(getpid()) + ".wav";
    if (!write_recording(wav, samples, {44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0})) {
        fprintf(stderr, "recording-bench: cannot write %s\n", wav.c_str());
        return 1;
    }
    const double seconds = static_cast<double>(samples.size()) / 44100;
    std::vector<double> info_times, convert_times;
    size_t blocks = 0, failed = 0, spans = 0;
    for (int round = 0; round < rounds; ++round) {
        RecordingRead read;
        std::string reason;
        double start = cpu_seconds();
        if (!read_recording(wav.c_str(), {}, &read, &reason)) {
            fprintf(stderr, "recording-bench: %s\n", reason.c_str());
            return 1;
        }
        info_times.push_back(cpu_seconds() - start);
        blocks = failed = 0;
        for (const CatalogEntry& entry : read.catalog.entries) {
            for (const TapeBlock& block : entry.blocks) {
                ++blocks;
                failed += block.check == CheckState::kFails ? 1 : 0;
            }
        }
        spans = read.spans.size();
        uint64_t bytes = 0;
        start = cpu_seconds();
        const TapBytesSink sink = [&](const uint8_t*, size_t size) {
            bytes += size;
            return true;
        };
        if (!read_recording(wav.c_str(), {}, &read, &reason, sink)) return 1;
        convert_times.push_back(cpu_seconds() - start);
    }
    std::remove(wav.c_str());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("recording: %.1f min of 44.1 kHz 16-bit mono, %zu blocks (%zu damaged), %zu stretches read otherwise\n",
           seconds / 60, blocks, failed, spans);
    printf("  info:    %.3f s CPU, %.0fx real time\n", median(info_times), seconds / median(info_times));
    printf("  convert: %.3f s CPU, %.0fx real time\n", median(convert_times), seconds / median(convert_times));
    printf("  peak RSS %ld KiB (the rendered samples included: %zu KiB)\n", usage.ru_maxrss,
           samples.size() * sizeof(float) / 1024);
    return 0;
}
