/*
 * Counts the system calls the player makes per request, in two ways. profile_step plays a short
 * tape under strace with the device sending one and then two requests at a time. It takes the port
 * name from the log and hands the log to print_profile, which parses each line with parse_syscall,
 * follows the descriptors opened for the port and the tape, starts at the read returning "p\r\n"
 * and groups the calls between request reads into patterns. perf_step runs every standard
 * responder under perf stat with per-call entry counters and scheduler counters, and divides each
 * count by the requests the playback reported.
 */
#include "tavrel_bench/syscall_profile.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tavrel_bench/heap_step.h"
#include "tavrel_bench/playback.h"
#include "tavrel_bench/statistics.h"

namespace {

struct Syscall {
    std::string name;
    // Set to -1 when the line names no descriptor.
    int fd = -1;
    long result = 0;
    std::string text;
};

bool parse_syscall(const std::string& line, Syscall* call) {
    // Lines with no '(' are skipped, and so are strace's "+++" exit lines and "---" signal lines.
    const size_t paren = line.find('(');
    if (paren == std::string::npos || line.compare(0, 3, "+++") == 0 ||
        line.compare(0, 3, "---") == 0) {
        return false;
    }
    call->name = line.substr(0, paren);
    call->fd = -1;
    if (call->name == "poll") {
        const size_t fd_at = line.find("fd=");
        // poll's first argument is an array, so the descriptor is taken from its "fd=" text.
        if (fd_at != std::string::npos) call->fd = atoi(line.c_str() + fd_at + 3);
    } else {
        call->fd = atoi(line.c_str() + paren + 1);
        // The first argument of open and openat is a directory or a path, not the descriptor the
        // call acts on.
        if (call->name == "openat" || call->name == "open") call->fd = -1;
    }
    // strace pads the result into a column: "read(3, "d", 1)     = 1".
    const size_t eq = line.rfind(" = ");
    // rfind takes the last " = ", the result column. A line without one gets result 0.
    call->result = eq == std::string::npos ? 0 : strtol(line.c_str() + eq + 3, nullptr, 10);
    call->text = line;
    return true;
}

// Splits the request loop of an strace log into requests (each ends with the
// read that fetched the next request byte) and counts the patterns.
void print_profile(const std::string& log_path, const std::string& port, const Tape& tape,
                   const char* title) {
    std::ifstream log(log_path);
    std::string line;
    std::set<int> port_fds;  // the player may open the port more than once (reads, writes)
    int tape_fd = -1;
    bool in_loop = false;
    std::map<std::string, uint64_t> patterns;
    std::map<std::string, uint64_t> current;
    uint64_t requests = 0;
    uint64_t loop_calls = 0;
    while (std::getline(log, line)) {
        Syscall call;
        if (!parse_syscall(line, &call)) continue;
        if (call.name == "openat" && call.result >= 0) {
            // Only successful opens are taken, and the quoted file name decides whether the new
            // descriptor is a port or the tape.
            if (line.find("\"" + port + "\"") != std::string::npos) port_fds.insert(static_cast<int>(call.result));
            if (line.find("\"" + tape.path + "\"") != std::string::npos) tape_fd = static_cast<int>(call.result);
            continue;
        }
        if (!in_loop) {
            // Calls before the read that returned "p\r\n" on a port descriptor are start-up and
            // are not counted.
            in_loop = call.name == "read" && port_fds.count(call.fd) != 0 &&
                      line.find("\"p\\r\\n\"") != std::string::npos;
            continue;
        }
        std::string key;
        if (port_fds.count(call.fd) != 0) {
            // Every negative read result on the port is labelled as EAGAIN.
            key = call.name + (call.name == "read" && call.result < 0 ? " port (EAGAIN)" : " port");
        } else if (call.fd == tape_fd) {
            key = call.name + " tape";
        } else if (call.fd == 1) {
            key = call.name + " stdout";
        } else {
            key = call.name + (call.fd >= 0 ? " fd " + std::to_string(call.fd) : "");
        }
        ++current[key];
        ++loop_calls;
        // A read of at least one byte from the port closes the current request. Its calls, listed
        // in key order, form the pattern: a write and a read on the port give "1 x read port, 1 x
        // write port".
        const bool request_read = call.name == "read" && port_fds.count(call.fd) != 0 && call.result >= 1;
        if (request_read) {
            std::string pattern;
            for (const auto& [name, n] : current) {
                pattern += (pattern.empty() ? "" : ", ") + std::to_string(n) + " x " + name;
            }
            ++patterns[pattern];
            current.clear();
            ++requests;
            // The read returning "e" ends the loop, and the rest of the log is ignored.
            if (line.find("\"e\"") != std::string::npos) break;
        }
    }
    printf("syscalls (%s): %" PRIu64 " requests, %.2f system calls per request in the loop\n",
           title, requests, requests ? static_cast<double>(loop_calls) / static_cast<double>(requests) : 0.0);
    printf("syscalls:   count  calls from serving one request up to and including the read of "
           "the next request byte (EAGAIN + poll: the byte was not there yet)\n");
    for (const auto& [pattern, n] : patterns) {
        printf("syscalls:   %8" PRIu64 "  %s\n", n, pattern.c_str());
    }
}

}  // namespace

void perf_step(const Options& options, const Tape& tape, const std::string& work_dir) {
    static const char* const kCalls[] = {"read", "pread64", "poll", "ppoll", "write", "ioctl",
                                         "fcntl", "clock_gettime", "lseek"};
    std::string events;
    for (const char* call : kCalls) {
        // Builds "syscalls:sys_enter_read,syscalls:sys_enter_pread64,…"; raw_syscalls:sys_enter
        // then counts every call.
        events += std::string(events.empty() ? "" : ",") + "syscalls:sys_enter_" + call;
    }
    events += ",raw_syscalls:sys_enter,context-switches,cpu-migrations";
    const std::string out_path = work_dir + "/perf.txt";
    for (const Responder& responder : standard_responders(options)) {
        Responder counted = responder;
        // The prefix replaces the responder's own and writes comma-separated counts to out_path,
        // which is read back after the run.
        counted.prefix = {options.perf, "stat", "-x", ",", "-e", events, "-o", out_path};
        const Outcome outcome = play(counted, tape, work_dir);
        const std::string text = read_file(out_path);
        // One failed run or missing counter ends the whole step, so the responders after it are
        // not measured.
        if (!outcome.ok || text.find("sys_enter") == std::string::npos ||
            text.find("<not supported>") != std::string::npos) {
            printf("perf: system call counters not available here\n");
            return;
        }
        const double requests = static_cast<double>(outcome.requests);
        printf("perf (%s, no tracing delay, %" PRIu64 " requests): system calls per request:",
               responder.name.c_str(), outcome.requests);
        std::string scheduler;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // atof reads the count at the start of the line.
            const double per_request = atof(line.c_str()) / requests;
            if (line.find("context-switches") != std::string::npos) {
                scheduler += " context switches " + format_fixed(per_request, 2);
                continue;
            }
            if (line.find("cpu-migrations") != std::string::npos) {
                scheduler += ", CPU migrations " + format_fixed(per_request, 2);
                continue;
            }
            const size_t name_at = line.find("sys_enter");
            if (name_at == std::string::npos) continue;
            if (per_request < 0.005) continue;  // start-up and end only
            // After "sys_enter" (9 characters) the name runs up to the comma. "sys_enter_read,…"
            // gives "_read", printed from its second character as "read", while
            // raw_syscalls:sys_enter leaves it empty and it is printed as "all".
            std::string name = line.substr(name_at + 9);
            name = name.substr(0, name.find(','));
            printf(" %s %.2f", name.empty() ? "all" : name.c_str() + 1, per_request);
        }
        printf("\n");
        if (!scheduler.empty()) printf("perf (%s): per request:%s\n", responder.name.c_str(),
                                       scheduler.c_str());
    }
}

void profile_step(const Options& options, const std::string& work_dir) {
    // A short tape is enough: the loop is the same for every block.
    const Tape tape = make_tape(work_dir + "/profile.tap", 256 * 1024);
    const std::string log_path = work_dir + "/strace.log";
    // Depth is how many requests the device sends at a time, as the two titles say.
    for (uint32_t depth : {1u, 2u}) {
        Responder traced{"player-strace", {options.strace, "-qq", "-o", log_path},
                         options.player, "", "", {}, Console::kTimeLines};
        DeviceSetup setup;
        setup.depth = depth;
        const Outcome outcome = play(traced, tape, work_dir, setup);
        if (!outcome.ok) {
            printf("syscalls: playback under strace failed: %s\n", outcome.error.c_str());
            return;
        }
        // The port is the one pseudo-terminal slave the player opened.
        std::string port;
        std::ifstream log(log_path);
        std::string line;
        // The first openat of a /dev/pts/ path names the port; the name is the text between its
        // quotes.
        while (port.empty() && std::getline(log, line)) {
            const size_t at = line.find("\"/dev/pts/");
            if (line.compare(0, 6, "openat") == 0 && at != std::string::npos) {
                port = line.substr(at + 1, line.find('"', at + 1) - at - 1);
            }
        }
        print_profile(log_path, port, tape,
                      depth == 1 ? "device sends one request at a time"
                                 : "device sends two requests at a time");
    }
}
