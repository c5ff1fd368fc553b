// One playback: the bench plays the device on the master side of a pseudo-terminal
// and the responder under test runs on its slave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "tavrel_bench/synthetic_tape.h"

// What a responder prints, and so how its console is taken and checked.
enum class Console {
    kTimeLines,  // tavrel-play: time lines into a file
    kNone,       // the bare responder: nothing to check
    kStatus,     // tavrel play: read through a pipe (or a terminal), time-stamped
};

struct Responder {
    std::string name;
    std::vector<std::string> prefix;  // e.g. strace and its options
    std::string program;
    std::string preload;  // LD_PRELOAD value, or empty
    std::string alloc_report;
    std::vector<std::string> arguments;  // before the port and the tape
    Console console = Console::kTimeLines;
};

// How the device runs one playback.
struct DeviceSetup {
    uint32_t depth = 1;  // requests sent before their blocks are read
    double pace_seconds = 0;  // spread the data requests over this long (0: flat out)
    bool terminal = false;  // a kStatus responder's console is a pseudo-terminal
};

// A piece of console output and when the bench read it.
struct Chunk {
    size_t at = 0;  // offset into the captured text
    double time = 0;
};

struct Outcome {
    bool ok = false;
    std::string error;
    uint64_t requests = 0;
    double seconds = 0;  // from the first request to the last block received
    double cpu_seconds = 0;  // user + system of the responder
    double serving_cpu_seconds = 0;  // its main thread's, from the header request to the last block
    long peak_rss_kib = 0;  // VmHWM of the responder's own image
    long max_rss_kib = 0;  // ru_maxrss: also counts the bench's image before exec
    double startup_seconds = 0;  // from the fork to the play command's arrival
    double served_from = 0;  // clock time of the header request
    double served_until = 0;  // clock time the last block arrived
    std::string port;
    std::string out;
    std::vector<Chunk> chunks;  // kStatus: when each piece of `out` was read
};

// The watchdog's alarm only interrupts a stuck read.
void on_watchdog(int);

double now_seconds();

double cpu_seconds_of(const rusage& usage);

std::string read_file(const std::string& path);

// --pin: every responder runs on this one CPU, which takes the scheduler's
// placement of its wake-ups out of the comparison.
extern int pinned_cpu;

// Plays the device: prompt, echo, the header, then every data block back to
// back, `setup.depth` requests sent before their blocks are read (1:
// strictly one at a time), then the success notice.
Outcome play(const Responder& responder, const Tape& tape, const std::string& work_dir,
             const DeviceSetup& setup = {});
