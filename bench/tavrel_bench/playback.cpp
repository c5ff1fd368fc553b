#include "tavrel_bench/playback.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tavrel_bench/bench_options.h"

void on_watchdog(int) {}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpu_seconds_of(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int pinned_cpu = -1;

namespace {

bool put_all(int fd, const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        ssize_t done = write(fd, p, count);
        if (done < 0 && errno == EINTR) return false;  // the watchdog
        if (done <= 0) return false;
        p += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

bool get_all(int fd, uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t got = read(fd, bytes, count);
        if (got <= 0) return false;  // hang-up, error, or the watchdog
        bytes += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

// CPU time of a process's main thread so far, in nanoseconds, finer than
// rusage's ticks: the first figure of its schedstat.
double cpu_seconds_so_far(pid_t pid) {
    return atof(read_file("/proc/" + std::to_string(pid) + "/schedstat").c_str()) / 1e9;
}

long high_water_kib(pid_t pid) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : atol(status.c_str() + at + 6);
}

// The responder's standard output goes to `out_fd` when that is open,
// otherwise to the file at `out_path`.
pid_t spawn(const Responder& responder, const std::string& port, const Tape& tape,
            const std::string& out_path, int out_fd, const std::string& err_path) {
    std::vector<std::string> words = responder.prefix;
    words.push_back(responder.program);
    words.insert(words.end(), responder.arguments.begin(), responder.arguments.end());
    words.push_back(port);
    words.push_back(tape.path);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid != 0) return pid;
    int out = out_fd >= 0 ? out_fd : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    if (pinned_cpu >= 0) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(static_cast<size_t>(pinned_cpu), &cpus);
        if (sched_setaffinity(0, sizeof(cpus), &cpus) != 0) _exit(127);
    }
    if (!responder.preload.empty()) {
        setenv("LD_PRELOAD", responder.preload.c_str(), 1);
        setenv("TAVREL_ALLOC_REPORT", responder.alloc_report.c_str(), 1);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

// Reads a responder's console while it runs, noting when each piece came,
// so that the gaps between its progress lines can be measured. A thread of
// its own, since the device's loop blocks on the port.
class ConsoleCapture {
public:
    // Takes over `fd`: a pipe's read end or a pseudo-terminal's master.
    explicit ConsoleCapture(int fd) : fd_(fd) {
        // The watchdog's alarm must interrupt the device's reads, not this
        // thread's: the thread starts with the alarm blocked.
        sigset_t alarm_only, before;
        sigemptyset(&alarm_only);
        sigaddset(&alarm_only, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm_only, &before);
        reader_ = std::thread([this] { read_all(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~ConsoleCapture() { finish(); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Waits for the end of the output (the responder has ended).
    void finish() {
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    const std::string& text() const { return text_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }

private:
    void read_all() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;  // end of the pipe; EIO once a terminal's last user is gone
            chunks_.push_back({text_.size(), now_seconds()});
            text_.append(buffer, static_cast<size_t>(got));
        }
    }

    int fd_;
    std::string text_;
    std::vector<Chunk> chunks_;
    std::thread reader_;
};

// Where the responder's console goes: a pipe, or for the terminal run the
// slave of a second pseudo-terminal with a window size. Returns the end
// the responder writes to (-1: a file, as before) and sets `read_end`.
int open_console(const Responder& responder, const DeviceSetup& setup, int* read_end) {
    *read_end = -1;
    if (responder.console != Console::kStatus) return -1;
    if (!setup.terminal) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return -1;
        *read_end = ends[0];
        return ends[1];
    }
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) close(master);
        return -1;
    }
    winsize size{};
    size.ws_col = kTerminalColumns;
    size.ws_row = kTerminalRows;
    ioctl(master, TIOCSWINSZ, &size);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        return -1;
    }
    *read_end = master;
    return slave;
}

}  // namespace

Outcome play(const Responder& responder, const Tape& tape, const std::string& work_dir,
             const DeviceSetup& setup) {
    const uint32_t depth = setup.depth;
    Outcome outcome;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        outcome.error = "cannot create a pseudo-terminal";
        return outcome;
    }
    const std::string port = ptsname(master);
    // Held open for the whole run, so the master never sees a hang-up
    // between the responder's open and close.
    int slave = open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave < 0 || tcgetattr(slave, &tio) != 0) {
        outcome.error = "cannot open " + port;
        close(master);
        return outcome;
    }
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);

    outcome.port = port;

    const std::string out_path = work_dir + "/" + responder.name + ".out";
    const std::string err_path = work_dir + "/" + responder.name + ".err";
    int console_read = -1;
    const int console_write = open_console(responder, setup, &console_read);
    if (responder.console == Console::kStatus && console_write < 0) {
        outcome.error = "cannot make the console";
        close(slave);
        close(master);
        return outcome;
    }
    const double spawned = now_seconds();
    const pid_t pid = spawn(responder, port, tape, out_path, console_write, err_path);
    std::optional<ConsoleCapture> capture;
    if (console_write >= 0) {
        close(console_write);
        capture.emplace(console_read);
    }
    alarm(kWatchdogSeconds);

    const uint8_t* file = tape.bytes.data();
    const uint32_t size = static_cast<uint32_t>(tape.bytes.size());
    std::vector<uint8_t> got(kBlockSize * std::max<uint32_t>(depth, 1) + kHeaderSize);
    static const char kGreeting[] = "Tavrel bench device\r\n> ";
    bool ok = put_all(master, kGreeting, sizeof kGreeting - 1);
    ok = ok && get_all(master, got.data(), 2) && memcmp(got.data(), "p\r", 2) == 0;
    outcome.startup_seconds = now_seconds() - spawned;
    ok = ok && put_all(master, "p\r\n", 3);
    if (!ok) outcome.error = "handshake failed";

    const double cpu_before = cpu_seconds_so_far(pid);
    const double start = now_seconds();
    const double data_size = static_cast<double>(size - kHeaderSize);
    if (ok) {
        ok = put_all(master, "h", 1) && get_all(master, got.data(), kHeaderSize) &&
             memcmp(got.data(), file, kHeaderSize) == 0;
        if (!ok) outcome.error = "header differs";
        ++outcome.requests;
    }
    uint32_t offset = kHeaderSize;
    static const char kRequests[] = "dddddddddddddddddddddddddddddddd";
    while (ok && offset < size) {
        const uint32_t blocks_left = (size - offset + kBlockSize - 1) / kBlockSize;
        const uint32_t batch = std::min({depth, blocks_left, uint32_t{sizeof kRequests - 1}});
        const uint32_t bytes = std::min(batch * kBlockSize, size - offset);
        ok = put_all(master, kRequests, batch) && get_all(master, got.data(), bytes) &&
             memcmp(got.data(), file + offset, bytes) == 0;
        if (!ok) {
            outcome.error = "data differ at offset " + std::to_string(offset);
            break;
        }
        offset += bytes;
        outcome.requests += batch;
        if (setup.pace_seconds > 0) {
            // Ahead of the schedule: wait, so the run lasts as long as asked.
            const double due = start + setup.pace_seconds * (offset - kHeaderSize) / data_size;
            const double early = due - now_seconds();
            if (early > 0.001) usleep(static_cast<useconds_t>(early * 1e6));
        }
    }
    outcome.served_from = start;
    outcome.served_until = now_seconds();
    outcome.seconds = outcome.served_until - start;
    outcome.serving_cpu_seconds = cpu_seconds_so_far(pid) - cpu_before;
    // Nothing may follow the last block unasked.
    pollfd stray{master, POLLIN, 0};
    if (ok && poll(&stray, 1, 0) > 0 && (stray.revents & POLLIN) != 0) {
        outcome.error = "bytes sent beyond the last block";
        ok = false;
    }
    // Read while the responder still waits for its next request; after exec
    // its high-water mark covers only its own image.
    outcome.peak_rss_kib = high_water_kib(pid);
    if (ok) ok = put_all(master, "e", 1);

    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        if (outcome.error.empty()) outcome.error = "responder did not end";
        ok = false;
    }
    alarm(0);
    close(slave);
    close(master);
    if (capture) {
        capture->finish();
        outcome.out = capture->text();
        outcome.chunks = capture->chunks();
        // Kept with the other outputs, for a look with --keep.
        std::ofstream(out_path, std::ios::binary) << outcome.out;
    }

    outcome.cpu_seconds = cpu_seconds_of(usage);
    outcome.max_rss_kib = usage.ru_maxrss;
    if (responder.console != Console::kStatus) outcome.out = read_file(out_path);
    if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        outcome.error = "exit status " + std::to_string(status) + ": " + read_file(err_path);
        ok = false;
    }
    outcome.ok = ok;
    return outcome;
}
