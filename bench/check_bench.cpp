// Rate of `tavrel check` over a collection of small tapes our encoders
// write (ROM-loaded programs of the C64 and the VIC-20, Turbo Tape 64
// files after a boot file, and damaged copies): one job against two, the
// CPU time a tape costs against `tavrel info` on the same tapes, and the
// peak memory over the whole collection against a quarter of it. Prints
// medians; asserts nothing.
//
// Usage: tap-check-bench --toolbox PATH [--tapes N] [--rounds N] [--dir DIR]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "writers/rom/rom_encoder.h"
#include "random_program.h"
#include "container/tap_file.h"
#include "writers/two_width/turbo_encoder.h"

namespace {

// The n-th tape of the collection: mostly good, one in ten damaged.
std::vector<uint8_t> collection_tape(size_t n, std::mt19937* rng) {
    // The body is 200 to 1999 bytes long, as the remainder of 1800 runs from 0 to 1799.
    const size_t size = 200 + (*rng)() % 1800;
    std::vector<uint8_t> tape;
    // The kind cycles with n: 0 gives a C64 program at 0x0801, 1 a VIC-20 PAL program at 0x1001, 2
    // a turbo file at 0x2000 behind a 100-byte boot program.
    switch (n % 3) {
        case 0: tape = make_tape({random_program("GAME", 0x0801, size, rng)}).bytes; break;
        case 1:
            tape = make_tape({random_program("VIC", 0x1001, size, rng)}, {Machine::kVic20, Video::kPal, 1}).bytes;
            break;
        default:
            tape = make_turbo_tape({random_program("LEVEL", 0x2000, size, rng)},
                                   {random_program("BOOT", 0x0801, 100, rng)})
                       .bytes;
    }
    // Damage overwrites the 300 bytes that start 600 bytes before the end with values 1 to 255. It
    // hits n = 9, 19, 29 and so on, and since 10 and 3 share no factor, each of the three tape
    // kinds gets damaged copies.
    if (n % 10 == 9) {
        for (size_t i = tape.size() - 600; i < tape.size() - 300; ++i) tape[i] = static_cast<uint8_t>(1 + (*rng)() % 255);
    }
    return tape;
}

// Wall time runs from before the fork to the reaping, so it includes process creation. CPU time is
// user plus system. The peak is ru_maxrss, which is in KiB on Linux.
struct Run {
    double seconds = 0;
    double cpu_seconds = 0;
    long peak_kib = 0;
};

// Runs the command with standard output thrown away; wall and CPU time,
// peak resident memory.
Run run(const std::vector<std::string>& args) {
    // execv wants a null-terminated array of mutable pointers. The strings in args outlive the
    // call, so pointing into them is enough.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // If execv returns, exit code 127 tells the parent the program never started. _exit skips
    // flushing the stdio buffers the child inherited.
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and fills usage with that child's resources alone.
    wait4(pid, &status, 0, &usage);
    Run result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // For example, 1 s 250000 us of user time plus 0 s 500000 us of system time gives 1.75 s.
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peak_kib = usage.ru_maxrss;
    // Only a signal death or status 127 stops the bench; any other nonzero exit still counts as a
    // finished run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        fprintf(stderr, "tap-check-bench: %s did not run\n", args[0].c_str());
        exit(1);
    }
    return result;
}

// values is taken by value, so sorting leaves the caller's vector as it was. With an even count
// this picks the upper middle: four values give index 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string toolbox;
    size_t tapes = 1200;
    int rounds = 3;
    std::string dir;
    // Flags are read in pairs. An unknown flag silently skips its value, and a flag left without a
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--toolbox") == 0) toolbox = argv[i + 1];
        else if (strcmp(argv[i], "--tapes") == 0) tapes = strtoul(argv[i + 1], nullptr, 10);
        else if (strcmp(argv[i], "--rounds") == 0) rounds = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
    }
    // At least 4 tapes keeps the quarter directory from being empty: 4 / 4 is 1.
    if (toolbox.empty() || tapes < 4 || rounds < 1) {
        fprintf(stderr, "usage: tap-check-bench --toolbox PATH [--tapes N] [--rounds N] [--dir DIR]\n");
        return 1;
    }
    bool made_dir = false;
    if (dir.empty()) {
        char pattern[] = "/tmp/tap-check-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        dir = pattern;
        made_dir = true;
    }
    const std::string all_dir = dir + "/all";
    mkdir(all_dir.c_str(), 0755);
    // The fixed seed, with generation in order of n, rebuilds the same collection on every run.
    std::mt19937 rng(7);
    std::vector<std::string> paths;
    uint64_t bytes = 0;
    for (size_t n = 0; n < tapes; ++n) {
        char name[32];
        // Names are zero-padded, so n = 42 gives /00042.tap and name order matches n.
        snprintf(name, sizeof name, "/%05zu.tap", n);
        const std::vector<uint8_t> tape = collection_tape(n, &rng);
        bytes += tape.size();
        paths.push_back(all_dir + name);
        if (!write_whole_file(paths.back().c_str(), tape)) return 1;
    }
    const std::string quarter_dir = dir + "/quarter";
    mkdir(quarter_dir.c_str(), 0755);
    // The quarter holds hard links, not copies, to the first tapes / 4 files; 1200 tapes give 300.
    // Both directories sit under dir, so the links stay on one filesystem.
    for (size_t n = 0; n < tapes / 4; ++n) {
        if (link(paths[n].c_str(), (quarter_dir + paths[n].substr(all_dir.size())).c_str()) != 0) return 1;
    }
    const double mb = static_cast<double>(bytes) / 1e6;
    printf("tavrel check: %zu tapes, %.1f MB, %d rounds (median)\n", tapes, mb, rounds);

    std::vector<double> one, two, cpu_check, cpu_info;
    long peak_all = 0, peak_quarter = 0;
    // info gets every path on its command line, while check is given the directory.
    std::vector<std::string> info_args = {toolbox, "info", "--json"};
    info_args.insert(info_args.end(), paths.begin(), paths.end());
    // This untimed run warms the page cache before the first timed round.
    run({toolbox, "check", "--jobs", "2", all_dir});  // warm the page cache
    for (int round = 0; round < rounds; ++round) {
        const Run single = run({toolbox, "check", "--jobs", "1", all_dir});
        const Run dual = run({toolbox, "check", "--jobs", "2", all_dir});
        const Run info = run(info_args);
        const Run quarter = run({toolbox, "check", "--jobs", "2", quarter_dir});
        one.push_back(single.seconds);
        two.push_back(dual.seconds);
        cpu_check.push_back(single.cpu_seconds);
        cpu_info.push_back(info.cpu_seconds);
        // Peak memory keeps the maximum over the rounds rather than a median.
        peak_all = std::max(peak_all, dual.peak_kib);
        peak_quarter = std::max(peak_quarter, quarter.peak_kib);
    }
    const double checked = static_cast<double>(tapes);
    const double checked_mb = mb;
    printf("  1 job:   %.2f s  %.0f tapes/s  %.1f MB/s\n", median(one), checked / median(one), checked_mb / median(one));
    printf("  2 jobs:  %.2f s  %.0f tapes/s  %.1f MB/s\n", median(two), checked / median(two), checked_mb / median(two));
    printf("  2 jobs / 1 job: %.2fx (goal: 1.6x or more on two cores)\n", median(one) / median(two));
    // The round's whole CPU time is divided by the tape count: 0.6 s over 1200 tapes is 500 us.
    printf("  CPU per tape: check %.0f us, info --json %.0f us (the same tapes; goal: check no more than info)\n",
           median(cpu_check) / checked * 1e6, median(cpu_info) / static_cast<double>(tapes) * 1e6);
    printf("  peak memory, 2 jobs: %ld KiB over %zu tapes, %ld KiB over %zu (goal: flat)\n", peak_all,
           tapes, peak_quarter, tapes / 4);
    // Only a directory the bench made itself is removed; with --dir the tapes stay. The links and
    // files go first because rmdir needs empty directories.
    if (made_dir) {
        for (size_t n = 0; n < tapes / 4; ++n) unlink((quarter_dir + paths[n].substr(all_dir.size())).c_str());
        rmdir(quarter_dir.c_str());
        for (const std::string& path : paths) unlink(path.c_str());
        rmdir(all_dir.c_str());
        rmdir(dir.c_str());
    }
    return 0;
}
