/*
 * Supplies the console helpers on POSIX systems: a warning written to standard error after a delay
 * unless it is cancelled, reopening standard descriptors that are closed, turning off the echo of
 * typed keys for the life of a TypingUnechoed, terminal widths, and quoting an argument for a
 * shell. warn_after and cancel_delayed_warning share the prepared text and the warning_due flag
 * with the SIGALRM handler, which writes only while that flag is set.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "console.h"

namespace {

// What the timer signal writes: kept ready, since the handler may only make
// the one system call.
char warning_text[1024];
// The number of bytes of warning_text to write; it is at most sizeof warning_text, so a longer
// line is cut at 1024 bytes.
size_t warning_length = 0;
volatile sig_atomic_t warning_due = 0;

// The handler clears the flag before it writes, so the warning is written at most once. A cancel
// that cleared the flag first leaves the handler nothing to do.
void write_warning(int) {
    if (warning_due == 0) return;
    warning_due = 0;
    const ssize_t written = write(STDERR_FILENO, warning_text, warning_length);
    (void)written;  // nothing to be done about a console that will not take it
}

}  // namespace

void warn_after(unsigned milliseconds, const std::string& line) {
    // A 2000-byte line copies 1024 bytes. No terminator is needed, since write takes the length.
    warning_length = line.size() < sizeof warning_text ? line.size() : sizeof warning_text;
    memcpy(warning_text, line.data(), warning_length);
    warning_due = 1;
    struct sigaction action {};
    action.sa_handler = write_warning;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets a read or write that the alarm interrupts resume, rather than fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer{};
    // For example, 2500 ms becomes 2 s and 500000 µs. it_interval stays zero, so the timer fires
    // once.
    timer.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void cancel_delayed_warning() {
    // The flag is cleared before the timer is stopped, so an alarm already on its way writes
    // nothing.
    warning_due = 0;
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
}

void guard_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // F_GETFD fails only for a descriptor that is not open; open ones are left as they are.
        if (fcntl(fd, F_GETFD) != -1) continue;
        const int stand_in = open("/dev/null", O_RDONLY);
        // open returns the lowest free descriptor, so when every lower one is open it lands on fd
        // itself (stdin closed gives 0). It is moved with dup2, and its extra copy closed, only
        // when it lands elsewhere.
        if (stand_in >= 0 && stand_in != fd) {
            dup2(stand_in, fd);
            close(stand_in);
        }
    }
}

TypingUnechoed::TypingUnechoed() {
    termios settings{};
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &settings) != 0) return;
    // Only the local-mode flags are saved and restored. changed_ stays false when stdin is no
    // terminal or the change fails, and then the destructor touches nothing.
    saved_ = settings.c_lflag;
    // ECHOCTL is cleared as well, so keys such as Ctrl-C do not show as ^C in the line.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
    changed_ = tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
}

TypingUnechoed::~TypingUnechoed() {
    termios settings{};
    if (!changed_ || tcgetattr(STDIN_FILENO, &settings) != 0) return;
    settings.c_lflag = static_cast<tcflag_t>(saved_);
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) != 0; }
bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

int stderr_columns() {
    winsize size{};
    // Falls back to 80 columns when standard error is no terminal or reports a width of zero;
    // terminal_columns does the same for standard output.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

int terminal_columns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

// Single quotes keep everything literal but a single quote, which is closed,
// escaped and reopened.
std::string quote_for_shell(const std::string& argument) {
    // "a.tap" is returned as it is; "my tape" becomes 'my tape', "it's" becomes 'it'\''s', and an
    // empty argument becomes ''.
    const bool plain = !argument.empty() &&
                       argument.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                  "0123456789_-+=.,/:@%") == std::string::npos;
    if (plain) return argument;
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}
