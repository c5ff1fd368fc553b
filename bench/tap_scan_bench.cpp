// Scan rate of the tape catalog (what `tavrel index` and `tavrel info` run)
// on three tapes of about 20 MiB: a mixed tape (a ROM-loaded boot file,
// then the blocks of most loader families the scanner names, one after the
// other, a loader no row names, noise), a turbo tape (Turbo Tape 64 files,
// an unnamed loader, noise) and a tape of ROM-loader programs only. Each is scanned from memory and from disk a
// chunk at a time (the file warm in the page cache). Prints the median
// rate over the rounds and the disk scan's peak memory; asserts nothing.
//
// Usage: tap-scan-bench [--mib N] [--rounds N] [--dir DIR] [--only mixed|turbo|rom]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "random_program.h"
#include "families/two_width/plug_ins.h"
#include "writers/boot_keyed/cyberload_encoder.h"
#include "writers/bit_pilot/bit_pilot_encoder.h"
#include "writers/two_width/byte_pilot_encoder.h"
#include "writers/own_reader/bleepload_encoder.h"
#include "writers/two_width/plug_in_encoders.h"
#include "writers/own_reader/super_pavloda_encoder.h"
#include "families/own_reader/bleepload.h"
#include "decoding/two_width/rows.h"
#include "families/two_width/freeload_and_clones.h"
#include "writers/rom/rom_encoder.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "writers/two_width/turbo_encoder.h"
#include "families/two_width/ocean_new.h"
#include "writers/two_width/ocean_new_encoder.h"
#include "writers/boot_keyed/enigma_encoder.h"
#include "writers/boot_keyed/rack_it_encoder.h"

namespace {

// A loader the catalog knows by its pilot only.
TwoWidthFamily unnamed_loader() {
    TwoWidthFamily other;
    other.zero_pulse = 0x22;
    other.one_pulse = 0x3A;
    other.msb_first = false;
    other.pilot_byte = 0xE3;
    other.sync[0] = 0x1C;
    other.sync_length = 1;
    return other;
}

std::vector<uint8_t> make_rom_tape(size_t bytes) {
    std::mt19937 rng(2);
    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    for (int file = 1; tape.size() < bytes; ++file) {
        if (file > 1) append_long_count(&tape, kSilenceCycles);
        const std::string name = "PROGRAM " + std::to_string(file);
        append_rom_program(&tape, random_program(name.c_str(), 0x1000, 40 * 1024, &rng));
    }
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    return tape;
}

std::vector<uint8_t> make_turbo_tape(size_t bytes) {
    std::mt19937 rng(1);
    const TwoWidthFamily other = unnamed_loader();

    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_rom_program(&tape, random_program("BOOT", 0x0801, 2000, &rng));
    for (int file = 1; tape.size() < bytes; ++file) {
        append_long_count(&tape, kSilenceCycles);
        const std::string name = "LEVEL " + std::to_string(file);
        append_turbo_tape_file(&tape, random_program(name.c_str(), 0x1000, 40 * 1024, &rng));
        append_long_count(&tape, kSilenceCycles);
        std::vector<uint8_t> data(8 * 1024);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        append_two_width_block(&tape, other, 512, data.data(), data.size());
        for (int i = 0; i < 4096; ++i) tape.push_back(static_cast<uint8_t>(1 + rng() % 255));
    }
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    return tape;
}

std::vector<uint8_t> random_bytes(size_t size, std::mt19937* rng) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((*rng)());
    return bytes;
}

// Ocean New F1 at both speeds, F2, F4 and Hitload (the loaders that share
// Freeload's pilot and sync), then Mega-Save at its four speeds, each
// block after a gap.
void append_shared_sync_and_mega_save(std::vector<uint8_t>* tape, std::mt19937* rng) {
    const struct {
        const HeaderReading* reading;
        TwoWidthFamily row;
    } shared[] = {{&kOceanNewF1Reading, with_widths(kFreeload, 0x22, 0x42)},
                  {&kOceanNewF1Reading, with_widths(kOceanNewSlow, 0x35, 0x65)},
                  {&kOceanNewF2Reading, with_widths(kFreeload, 0x22, 0x42)},
                  {&kOceanNewF4Reading, with_widths(kFreeload, 0x24, 0x44)},
                  {&kHitloadReading, with_widths(kOceanNewSlow, 0x34, 0x66)}};
    for (const auto& s : shared) {
        append_long_count(tape, kSilenceCycles);
        const std::vector<uint8_t> block = ocean_new_block_bytes(*s.reading, 0x3000, random_bytes(8 * 1024 - 100, rng), 1);
        append_two_width_block(tape, s.row, kOceanNewPilotBytes, block.data(), block.size());
    }
    for (const TwoWidthFamily& row : kMegaSaveRows) {
        append_long_count(tape, kSilenceCycles);
        append_mega_save_lead_in(tape, row, kMegaSaveLeadInBytes);
        const std::vector<uint8_t> block = mega_save_block_bytes(0x0801, random_bytes(8 * 1024, rng), 0x080D, true);
        append_two_width_block(tape, row, kMegaSavePilotBytes, block.data(), block.size());
    }
}

// A Rack-It boot file and two blocks of 8 KiB.
void append_rack_it_round(std::vector<uint8_t>* tape, std::mt19937* rng) {
    const RackItParameters parameters = {0x5B, true, 0x25, 0x3D, 0x80, false};
    TapeProgram boot = random_program("RACK-IT", kRackItBootAddress, 0, rng);
    boot.body = rack_it_boot_data(parameters, RackItKeyForm::kImmediate);
    append_long_count(tape, kSilenceCycles);
    append_rom_program(tape, boot);
    for (uint8_t number = 1; number <= 2; ++number) {
        append_long_count(tape, kSilenceCycles);
        append_rack_it_block(tape, parameters,
                             {static_cast<uint16_t>(0x2000 * number), random_bytes(8 * 1024, rng), 0x5C, 0x37, number});
    }
}

// An Enigma boot file, its master loader and the two files of 8 KiB that
// loader names.
void append_enigma_round(std::vector<uint8_t>* tape, std::mt19937* rng) {
    TapeProgram boot = random_program("ENIGMA", 0x0801, 0, rng);
    boot.body = enigma_boot_data({EnigmaCallShape::kTwoPages, 0x8000, 0, true, 0x81FE});
    append_long_count(tape, kSilenceCycles);
    append_rom_program(tape, boot);
    const std::vector<EnigmaRange> later = {{0x1000, 0x3000}, {0xA000, 0xC000}};
    append_long_count(tape, kSilenceCycles);
    append_enigma_file(tape, enigma_master_loader({0x8000, 0x200, 0x81FE, 0x8100, later, false}));
    for (const EnigmaRange& range : later) {
        append_long_count(tape, kSilenceCycles);
        append_enigma_file(tape, random_bytes(range.end - range.start, rng));
    }
}

// A Cyberload boot file and each of its stages: its reader stays on for
// the rest of the tape, seeking all four stages' pilots.
void append_cyberload_tape(std::vector<uint8_t>* tape, std::mt19937* rng) {
    const BitTiming timing = {0x30, 0x5A, 0x3E};
    const CyberloadLoaderCode f2 = {0x1F0, 0x40, 0x5A}, f3 = {0x1F0, 0x0F, 0xCC}, f4 = {0x1F0, 0xEC, 0x96};
    const auto gap = [&] { append_long_count(tape, kSilenceCycles); };
    TapeProgram boot = random_program("CYBER", 0x0801, 180, rng);
    boot.body = cyberload_boot_body(180);
    append_rom_file_with_header(tape, cyberload_boot_header(boot, 0x1F0, 0xE3, 0x8E), boot.body);
    gap();
    append_cyberload_chain(tape, timing, 0xE3, 0x8E,
                           {{0x2D, cyberload_loader2(f2, 0xAE, 0xD2)}, {0x10, random_bytes(4 * 1024, rng)}});
    gap();
    append_cyberload_f2_file(tape, timing, f2.pilot, f2.sync, 0xAE, 0xD2, 0xC000, cyberload_stage_loader(f3));
    gap();
    for (int i = 0; i < 16; ++i) {
        append_cyberload_f3_sub_block(tape, timing, f3.pilot, f3.sync, static_cast<uint16_t>(0x0800 + 0x100 * i),
                                      random_bytes(256, rng));
    }
    gap();
    append_cyberload_f2_file(tape, timing, f2.pilot, f2.sync, 0xAE, 0xD2, 0xC800, cyberload_stage_loader(f4));
    gap();
    append_cyberload_f4_file(tape, timing, f4.pilot, f4.sync, CyberloadF4Header::kPlain,
                             {"LEVEL", 0x2000, random_bytes(8 * 1024, rng)});
}

// Every family that needs no boot file of its own, in turn, then Rack-It
// and Enigma after their boot files, with an unnamed loader and noise,
// then a Cyberload tape: what every decoder meets on a user's shelf.
std::vector<uint8_t> make_mixed_tape(size_t bytes) {
    std::mt19937 rng(3);
    const TwoWidthFamily other = unnamed_loader();

    std::vector<uint8_t> tape;
    write_tap_header(&tape, 1, 0);
    append_rom_program(&tape, random_program("BOOT", 0x0801, 2000, &rng));
    const auto gap = [&] { append_long_count(&tape, kSilenceCycles); };
    for (int round = 1; tape.size() < bytes; ++round) {
        const std::string name = "PART " + std::to_string(round);
        gap();
        append_turbo_tape_file(&tape, random_program(name.c_str(), 0x1000, 16 * 1024, &rng));
        gap();
        append_novaload_file(&tape, name, 0x0801, random_bytes(16 * 1024, &rng));
        gap();
        std::vector<ChainPage> pages;
        for (int page = 0; page < 48; ++page) {
            ChainPage p;
            p.page = static_cast<uint8_t>(0x10 + page);
            p.bytes = random_bytes(256, &rng);
            pages.push_back(p);
        }
        append_ocean_chain(&tape, 1, pages);
        gap();
        append_bleepload_ones(&tape, kBleeploadLeaderPulses);
        for (int i = 0; i < 32; ++i) {
            BleeploadBlock block;
            block.pilot = i == 0 ? kBleeploadHeadPilot : 0x2E;
            block.next_pilot = 0x2E;
            block.number = static_cast<uint8_t>(i);
            block.load = static_cast<uint16_t>(i == 0 ? 0x0200 : 0x0C00 + 0x100 * i);
            block.data = random_bytes(i == 0 ? kBleeploadFirstDataBytes : kBleeploadDataBytes, &rng);
            block.exec = i == 31 ? 0x0800 : 0xC741;
            append_bleepload_block(&tape, block);
        }
        gap();
        const std::vector<uint8_t> micro = microload_block({}, 0x2000, random_bytes(8 * 1024, &rng));
        append_two_width_block(&tape, kMicroloadRow, kMicroloadPilotBytes, micro.data(), micro.size());
        // Each at its own widths: where two share a decoder, the speed tells them apart.
        const struct {
            const XorBlockGroup* group;
            size_t variant;
            uint8_t zero, one;
        } xor_blocks[] = {{&kFreeloadGroup, 0, 0x24, 0x42}, {&kUsGoldGroup, 0, 0x24, 0x42},
                          {&kAceOfAcesGroup, 0, 0x22, 0x47}, {&kAceOfAcesGroup, 1, 0x26, 0x58},
                          {&kVirginGroup, 0, 0x21, 0x3B},    {&kVirginGroup, 1, 0x25, 0x45},
                          {&kFirebirdGroup, 0, 0x44, 0x7E}};
        for (const auto& x : xor_blocks) {
            gap();
            const TapeProgram program = random_program(name.c_str(), 0x3000, 8 * 1024, &rng);
            const std::vector<uint8_t> block = xor_block_bytes(x.group->layouts[x.variant], program);
            append_two_width_block(&tape, with_widths(*x.group->row, x.zero, x.one), 256, block.data(), block.size());
        }
        gap();
        const std::vector<uint8_t> accolade =
            accolade_file_bytes(name.c_str(), random_program("", 0x4000, 8 * 1024, &rng));
        append_two_width_block(&tape, kAccolade, kAccoladePilotBytes, accolade.data(), accolade.size());
        append_shared_sync_and_mega_save(&tape, &rng);
        gap();
        append_super_pavloda_chain(&tape, kSuperPavlodaT1Widths, 1, 0x0801, random_bytes(8 * 1024 + 100, &rng));
        gap();
        append_super_pavloda_chain(&tape, kSuperPavlodaT2Widths, 2, 0x4000, random_bytes(8 * 1024, &rng));
        gap();
        append_rack_it_round(&tape, &rng);
        append_enigma_round(&tape, &rng);
        gap();
        const std::vector<uint8_t> unknown = random_bytes(8 * 1024, &rng);
        append_two_width_block(&tape, other, 512, unknown.data(), unknown.size());
        for (int i = 0; i < 4096; ++i) tape.push_back(static_cast<uint8_t>(1 + rng() % 255));
        gap();
        append_cyberload_tape(&tape, &rng);
    }
    write_tap_header(&tape, 1, static_cast<uint32_t>(tape.size() - kTapHeaderBytes));
    return tape;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* what, const std::vector<double>& times, size_t bytes) {
    const double t = median(times);
    printf("%-30s median %.3f s  %.0f MB/s  (%.0f MiB/s; best %.3f s, worst %.3f s)\n", what, t,
           static_cast<double>(bytes) / t / 1e6, static_cast<double>(bytes) / t / 1048576.0,
           *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
}

}  // namespace

bool run(const char* label, std::vector<uint8_t> tape, int rounds, const std::string& dir) {
    const std::string path = dir + "/tap-scan-bench-" + std::to_string(getpid()) + ".tap";
    size_t size = 0;
    std::vector<double> memory_times;
    size_t entries = 0;
    {
        size = tape.size();
        if (!write_whole_file(path.c_str(), tape)) {
            fprintf(stderr, "tap-scan-bench: cannot write %s\n", path.c_str());
            return false;
        }
        for (int r = 0; r < rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            const TapeCatalog catalog = catalog_tape_bytes(tape.data(), tape.size());
            memory_times.push_back(seconds_since(start));
            entries = catalog.entries.size();
        }
        tape.clear();
        tape.shrink_to_fit();
    }
    printf("%s: %zu bytes (%.1f MiB), %zu files and blocks found\n", label, size,
           static_cast<double>(size) / 1048576.0, entries);
    report("scan from memory:", memory_times, size);

    // The file scans in a program of its own (this one, started afresh),
    // so that its peak memory is the scan's alone: a child that is only
    // forked counts the pages it shares with this process, tapes made
    // earlier included.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        const std::string fd = std::to_string(pipe_fds[1]);
        const std::string count = std::to_string(rounds);
        execl("/proc/self/exe", "tap-scan-bench", "--scan-file", path.c_str(), "--rounds", count.c_str(),
              "--times-to", fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    // The times, then the child's peak memory in KiB.
    std::vector<double> file_times(static_cast<size_t>(rounds) + 1);
    size_t got = 0;
    const size_t wanted = file_times.size() * sizeof(double);
    for (;;) {
        const ssize_t n = read(pipe_fds[0], reinterpret_cast<char*>(file_times.data()) + got, wanted - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    unlink(path.c_str());
    if (got != wanted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "tap-scan-bench: the file scan failed\n");
        return false;
    }
    const double peak_kib = file_times.back();
    file_times.pop_back();
    report("scan from disk (tavrel index):", file_times, size);
    printf("peak memory of the disk scan: %.1f MiB (the tape is %.1f MiB)\n", peak_kib / 1024.0,
           static_cast<double>(size) / 1048576.0);
    return true;
}

// The child's part: scan the file `rounds` times; the times and the peak
// memory to `fd`.
int scan_file(const char* path, int rounds, int fd) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        TapeCatalog catalog;
        if (!catalog_tape_file(path, &catalog)) return 1;
        times.push_back(seconds_since(start));
    }
    // Its own peak, from the kernel's count for this program alone (the
    // usage a parent reads of a child also holds what the child shared
    // with it before the exec).
    double peak_kib = 0;
    if (FILE* status = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, status) != nullptr) {
            if (strncmp(line, "VmHWM:", 6) == 0) peak_kib = atof(line + 6);
        }
        fclose(status);
    }
    times.push_back(peak_kib);
    const ssize_t n = write(fd, times.data(), times.size() * sizeof(double));
    return n == static_cast<ssize_t>(times.size() * sizeof(double)) ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 7 && strcmp(argv[1], "--scan-file") == 0) return scan_file(argv[2], atoi(argv[4]), atoi(argv[6]));
    double mib = 20;
    int rounds = 5;
    std::string dir = "/tmp";
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
            mib = atof(argv[++i]);
        } else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, atoi(argv[++i]));
        } else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            fprintf(stderr, "usage: %s [--mib N] [--rounds N] [--dir DIR] [--only mixed|turbo|rom]\n", argv[0]);
            return 2;
        }
    }

    const size_t bytes = static_cast<size_t>(mib * 1048576);
    const auto wanted = [&](const char* which) { return only.empty() || only == which; };
    const bool mixed = !wanted("mixed") || run("mixed tape", make_mixed_tape(bytes), rounds, dir);
    const bool turbo = !wanted("turbo") || run("turbo tape", make_turbo_tape(bytes), rounds, dir);
    const bool rom = !wanted("rom") || run("ROM-loader tape", make_rom_tape(bytes), rounds, dir);
    return mixed && turbo && rom ? 0 : 1;
}
