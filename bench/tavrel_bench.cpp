// Throughput benchmark: a fast device on the master side of a pseudo-terminal
// drives the player and a bare reference responder in alternating rounds
// over the same synthetic tape, checking every byte it receives. The bare
// responder runs twice per round: answering the prompt after the same quiet
// spell as the player (the yardstick), and at once (to show what that
// spell's aftermath costs on this machine).
//
// With --toolbox, `tavrel play` joins the same rounds, its output read
// through a pipe as a script would read it; two more runs, paced by the
// device, count its plain lines on a pipe and its status line's redraws on
// a pseudo-terminal.
//
// Optional steps: an allocation count of one playback (with the
// alloc_counter preload library) and the system calls per request (with
// strace, call by call, and with perf's counters, undisturbed).
//
// Usage: tavrel-bench --player PATH --bare PATH [--toolbox PATH] [--alloc-counter LIB]
//                     [--strace PATH] [--perf PATH] [--mib N] [--rounds N] [--quick]
//                     [--heap-only] [--keep] [--variant NAME=PATH]...
//                     [--toolbox-variant NAME=PATH]... [--pin CPU]
// A variant is another build of the player, measured in the same rounds; a
// toolbox variant another build of tavrel.
// Exit status 0 when every playback was correct and the player made no heap
// allocation of its own; the speed goals are reported, not enforced.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tavrel_bench/bench_options.h"
#include "tavrel_bench/heap_step.h"
#include "tavrel_bench/playback.h"
#include "tavrel_bench/rounds.h"
#include "tavrel_bench/statistics.h"
#include "tavrel_bench/synthetic_tape.h"
#include "tavrel_bench/syscall_profile.h"
#include "tavrel_bench/toolbox_steps.h"

namespace {

void remove_work_dir(const Options& options, const std::string& work_dir) {
    if (options.keep) {
        printf("scratch files kept in %s\n", work_dir.c_str());
        return;
    }
    const std::string cleanup = "rm -rf '" + work_dir + "'";
    if (system(cleanup.c_str()) != 0) fprintf(stderr, "could not remove %s\n", work_dir.c_str());
}

bool parse_arguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--quick") {
            options->mib = 0.25;
            options->rounds = 1;
            options->quick = true;
        } else if (arg == "--heap-only") {
            options->heap_only = true;
        } else if (arg == "--variant" && has_value) {
            const std::string value = argv[++i];
            const size_t eq = value.find('=');
            if (eq == std::string::npos) return false;
            options->variants.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (arg == "--toolbox-variant" && has_value) {
            const std::string value = argv[++i];
            const size_t eq = value.find('=');
            if (eq == std::string::npos) return false;
            options->toolbox_variants.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (arg == "--pin" && has_value) {
            pinned_cpu = atoi(argv[++i]);
        } else if (arg == "--keep") {
            options->keep = true;
        } else if (arg == "--player" && has_value) {
            options->player = argv[++i];
        } else if (arg == "--bare" && has_value) {
            options->bare = argv[++i];
        } else if (arg == "--toolbox" && has_value) {
            options->toolbox = argv[++i];
        } else if (arg == "--alloc-counter" && has_value) {
            options->alloc_counter = argv[++i];
        } else if (arg == "--perf" && has_value) {
            options->perf = argv[++i];
        } else if (arg == "--strace" && has_value) {
            options->strace = argv[++i];
        } else if (arg == "--mib" && has_value) {
            options->mib = atof(argv[++i]);
        } else if (arg == "--rounds" && has_value) {
            options->rounds = atoi(argv[++i]);
        } else {
            return false;
        }
    }
    if (options->heap_only && options->alloc_counter.empty()) return false;
    return !options->player.empty() && !options->bare.empty() && options->mib > 0 &&
           options->mib <= 64 && options->rounds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_arguments(argc, argv, &options)) {
        fprintf(stderr,
                "usage: %s --player PATH --bare PATH [--toolbox PATH] [--alloc-counter LIB] [--strace PATH]\n"
                "          [--perf PATH]\n"
                "          [--mib N] [--rounds N] [--quick] [--heap-only] [--keep]\n"
                "          [--variant NAME=PATH]... [--toolbox-variant NAME=PATH]... [--pin CPU]\n",
                argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    struct sigaction watchdog {};
    watchdog.sa_handler = on_watchdog;  // no SA_RESTART: a stuck read returns
    sigaction(SIGALRM, &watchdog, nullptr);

    char work_template[] = "/tmp/tavrel-bench-XXXXXX";
    const char* made = mkdtemp(work_template);
    if (made == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    const std::string work_dir = made;

    const uint32_t data_size = static_cast<uint32_t>(options.mib * 1024 * 1024);
    const Tape tape = make_tape(work_dir + "/bench.tap", data_size);
    const double mib = static_cast<double>(tape.bytes.size()) / (1024.0 * 1024.0);
    const std::string load_before = load_average();
    if (options.heap_only) {
        const bool clean = heap_step(options, tape, work_dir);
        remove_work_dir(options, work_dir);
        return clean ? 0 : 1;
    }

    const std::vector<Responder> responders = round_responders(options);
    std::vector<Series> series(responders.size());
    if (!run_rounds(options, tape, work_dir, responders, mib, &series)) {
        remove_work_dir(options, work_dir);
        return 1;
    }
    print_rounds(options, tape, responders, series, mib, load_before);

    bool paced_ok = true;
    if (!options.toolbox.empty()) {
        toolbox_summary(responders, series);
        catalog_step(options, tape, mib);
        const double seconds = options.quick ? kQuickPacedSeconds : kPacedSeconds;
        for (bool terminal : {false, true}) {
            paced_ok = paced_console_step(options, tape, work_dir, seconds, terminal) && paced_ok;
        }
    }

    bool heap_ok = true;
    if (!options.alloc_counter.empty()) heap_ok = heap_step(options, tape, work_dir);
    if (!options.strace.empty()) profile_step(options, work_dir);
    if (!options.perf.empty()) perf_step(options, tape, work_dir);
    remove_work_dir(options, work_dir);
    return heap_ok && paced_ok ? 0 : 1;
}
