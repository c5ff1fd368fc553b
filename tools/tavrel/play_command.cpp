// tavrel play: the tape's files first (from the index beside it when there
// is one), then the same exchange as the classic player, its progress on a
// status line; every stop, Ctrl-C or a failure, says where it stopped and
// how to resume.
#ifdef __linux__
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "console.h"
#include "link/playback.h"
#include "link/serial_link.h"
#include "platform/platform.h"
#include "play_progress.h"
#include "model/player_tally.h"
#include "serial_ports.h"
#include "start_choice.h"
#include "tape/tape_image.h"
#include "catalogue/tape_catalog.h"
#include "scan_progress.h"
#include "tape_check.h"
#include "tape_index.h"
#include "container/tap_header_check.h"
#include "tape_overview.h"
#include "text_wrap.h"
#include "tape_source.h"
#include "recording/audio_file.h"
#include "toolbox_commands.h"

namespace {

// The port named, or the one likely device port there is.
bool find_port(const PlayRequest& request, std::string* port, std::string* found_line) {
    if (!request.port.empty()) {
        *port = request.port;
        return true;
    }
    std::string error;
    const std::vector<SerialPortInfo> ports = list_serial_ports(&error);
    if (!error.empty()) {
        fprintf(stderr, "tavrel: %s; name the device's port with --port\n", error.c_str());
        return false;
    }
    const PortChoice choice = choose_device_port(ports);
    if (!choice.found) {
        fprintf(stderr, "tavrel: %s\n", choice.message.c_str());
        return false;
    }
    *found_line = choice.message + "\n";
    *port = choice.port.name;
    return true;
}

// A tape or other plain file named as the port would be read as the device.
std::string port_problem(const std::string& port, const std::string& tape) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_regular_file(port, error)) {
        if (fs::equivalent(port, tape, error)) {
            return "--port " + port + " names the tape itself; give the device's serial port (see tavrel ports)";
        }
        return "--port " + port + " is a file, not a serial port (see tavrel ports)";
    }
#ifdef __linux__
    // Linux's memory devices (/dev/null, /dev/zero, ...) take every byte
    // and never answer: a wait for the prompt would never end.
    struct stat info {};
    if (stat(port.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) == 1) {
        return "--port " + port + " is no serial port but a system device (see tavrel ports)";
    }
#endif
    return "";
}

std::string port_open_advice(const std::string& reason) {
    if (reason.find("ermission") != std::string::npos || reason.find("ccess") != std::string::npos) {
        return " (on Linux, join the dialout group: sudo usermod -aG dialout $USER, then log in again)";
    }
    if (reason.find("another program") != std::string::npos) {
        return " (close the other program, or stop ModemManager)";
    }
    if (reason.find("No such") != std::string::npos || reason.find("cannot find") != std::string::npos) {
        return " (see tavrel ports)";
    }
    return "";
}

// What went wrong, what it means, and what to check.
std::string failure_cause(PlaybackFailure failure, const std::string& port, const std::string& tape) {
    switch (failure) {
        case PlaybackFailure::kFailureNotice:
            return "the device on " + port +
                   " reported a failure: check its display and menu (set to play from the "
                   "computer?) and its power";
        case PlaybackFailure::kPortRead:
            return "the line to the device on " + port +
                   " dropped (reading failed or it hung up): check the USB cable and the device's "
                   "power";
        case PlaybackFailure::kPortWrite:
            return "the line to the device on " + port +
                   " dropped (writing failed): check the USB cable and the device's power";
        case PlaybackFailure::kTapeRead:
            return "cannot read " + tape + " any more: was it moved or changed, or is its disk failing?";
        case PlaybackFailure::kPromptRead:
            return "the line to the device on " + port +
                   " dropped while waiting for its prompt: check the USB cable and the device's power";
        case PlaybackFailure::kCommandWrite:
        case PlaybackFailure::kEchoRead:
            return "the device on " + port +
                   " did not take the play command: is it in command mode (its menu, not already "
                   "playing)? Check the cable and its power";
    }
    return "the exchange with the device failed";
}

std::string resume_command(const PlayRequest& request, const std::string& port,
                           const PlayProgress& progress) {
    std::string command = "tavrel play --port " + quote_for_shell(port);
    if (!request.index_path.empty()) command += " --index " + quote_for_shell(request.index_path);
    if (request.force) command += " --force";
    if (!request.machine.empty()) command += " --machine " + request.machine;
    if (!request.video.empty()) command += " --video " + request.video;
    if (request.quiet) command += " --quiet";
    if (progress.data_bytes_sent() > 0 && progress.current_file() != kNoFile) {
        // A loader picks up only at a pilot: back to the start of the file.
        command += " --from " + std::to_string(progress.current_file() + 1);
    } else if (!request.offset.empty()) {
        command += " --offset " + quote_for_shell(request.offset);
    } else if (!request.from.empty()) {
        command += " --from " + quote_for_shell(request.from);
    }
    return command + " " + quote_for_shell(request.tape_path);
}

std::string where_stopped(const TapeCatalog& catalog, const PlayProgress& progress) {
    if (progress.data_bytes_sent() == 0) return "Stopped before the device took any data";
    std::string text =
        "Stopped at " + format_tape_time(progress.snapshot().position_cycles, catalog.machine.clock_hz);
    const int file = progress.current_file();
    if (file == kNoFile) return text + ", before the first file";
    text += " in file " + std::to_string(file + 1);
    const std::string& name = catalog.entries[static_cast<size_t>(file)].name;
    return name.empty() ? text : text + " (" + name + ")";
}

// A recording is played as the TAP it converts to, written to a file of the
// system's temporary folder for the request loop to read like any tape,
// and removed when the play ends.
class ConvertedTape {
public:
    ConvertedTape() = default;
    ConvertedTape(const ConvertedTape&) = delete;
    ConvertedTape& operator=(const ConvertedTape&) = delete;
    ~ConvertedTape() {
        if (path_.empty()) return;
        std::error_code error;
        std::filesystem::remove(path_, error);
    }
    bool convert(const std::string& recording, const MachineChoice& choice, TapeCatalog* catalog) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error) {
            fprintf(stderr, "tavrel: no temporary folder to convert %s in: %s\n", recording.c_str(),
                    error.message().c_str());
            return false;
        }
        std::random_device random;
        path_ = (folder / ("tavrel-play-" + std::to_string(random()) + ".tap")).string();
        RecordingRead read;
        if (!convert_recording(recording, choice, path_, &read)) {
            path_.clear();
            return false;
        }
        *catalog = std::move(read.catalog);
        return true;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The tape's files as `play` lists them: the scanner's, or the index's.
struct PlayList {
    TapeCatalog catalog;
    std::vector<int> off_block;
    std::string index_path;  // the index used, or ""
    std::string tap_path;    // what is played: the tape, or the TAP a recording converts to
    ConvertedTape converted;
};

bool make_play_list(const PlayRequest& request, PlayList* list) {
    TapeCatalog scanned;
    list->tap_path = request.tape_path;
    if (is_recording_file(request.tape_path.c_str())) {
        if (!list->converted.convert(request.tape_path, request.machine_choice, &scanned)) return false;
        list->tap_path = list->converted.path();
    } else {
        CatalogOptions options;
        options.machine_choice = request.machine_choice;
        if (!scan_tape(request.tape_path, &scanned, options)) return false;
    }
    list->index_path = request.index_path.empty() ? index_beside(request.tape_path) : request.index_path;
    if (list->index_path.empty()) {
        list->catalog = std::move(scanned);
        return true;
    }
    std::vector<IndexEntry> entries;
    std::string error;
    std::vector<std::string> skipped;
    if (!read_index_file(list->index_path, scanned.file_size, &entries, &error, &skipped)) {
        fprintf(stderr, "tavrel: %s\n", error.c_str());
        return false;
    }
    for (const std::string& line : skipped) fprintf(stderr, "tavrel: warning: %s\n", line.c_str());
    list->catalog = catalog_from_index(scanned, entries, request.tape_path, &list->off_block);
    return true;
}

// Scans up to this size take well under a second: a wrong length is then
// told with the files it costs.
constexpr uint64_t kQuickScanBytes = 32ull << 20;

// What the header alone shows is refused at once, before a scan that may
// take long: an odd header, and a length field that disagrees with a large
// file. False after the one line.
bool header_allows_play(const std::string& path) {
    const TapeFileLook look = look_at_tape_file(path);
    if (!look.has_header) return true;
    const std::vector<std::string> odd = odd_header_lines(look.header);
    if (!odd.empty()) {
        std::string problems;
        for (const std::string& line : odd) problems += (problems.empty() ? "" : "; ") + line;
        fprintf(stderr, "tavrel: %s: %s; not played (--force plays it anyway)\n", path.c_str(), problems.c_str());
        return false;
    }
    const std::string length = tape_length_check(look.header, look.size).problem;
    if (length.empty() || look.size <= kQuickScanBytes) return true;
    fprintf(stderr, "tavrel: %s: %s (--force plays it all the same)\n", path.c_str(), length.c_str());
    return false;
}

// The tape read as the device gets it, cut at the length field's end,
// holds every block the whole file does.
bool tail_is_harmless(const std::string& path, const PlayList& list) {
    TapeCatalog scanned = list.catalog;
    if (!list.index_path.empty() && !scan_tape(path, &scanned)) return false;
    CatalogOptions cut_at_field;
    cut_at_field.read_limit = kTapHeaderBytes + uint64_t{list.catalog.header.length_field};
    TapeCatalog cut;
    return scan_tape(path, &cut, cut_at_field) && tail_loses_nothing(scanned, cut);
}

}  // namespace

int run_play(const PlayRequest& request) {
    // Everything about the tape is settled before the port is touched.
    const std::string unreadable = tape_play_problem(request.tape_path);
    if (!unreadable.empty()) {
        fprintf(stderr, "tavrel: %s\n", unreadable.c_str());
        return 1;
    }
    if (!request.force && !header_allows_play(request.tape_path)) return 1;
    PlayList list;
    if (!make_play_list(request, &list)) return 1;
    const TapeCatalog& catalog = list.catalog;
    if (!catalog.header_problems.empty() && !request.force) {
        std::string problems;
        for (const std::string& line : catalog.header_problems) problems += (problems.empty() ? "" : "; ") + line;
        fprintf(stderr, "tavrel: %s: %s; not played (--force plays it anyway)\n", request.tape_path.c_str(),
                problems.c_str());
        return 1;
    }
    const LengthCheck length = tape_length_check(catalog);
    const std::string& broken = length.problem;
    if (length.short_tail && tail_is_harmless(request.tape_path, list)) {
        fprintf(stderr, "tavrel: note: %s: %s: no block lies there, so it is played all the same\n",
                request.tape_path.c_str(), broken.c_str());
    } else if (!broken.empty()) {
        if (!request.force) {
            fprintf(stderr, "tavrel: %s: %s (--force plays it all the same)\n",
                    request.tape_path.c_str(), broken.c_str());
            return 1;
        }
        fprintf(stderr, "tavrel: warning: %s: %s\n", request.tape_path.c_str(), broken.c_str());
    }
    const StartChoice start = choose_start(catalog, request.from, request.offset, request.from_given, list.index_path);
    if (!start.ok) {
        fprintf(stderr, "tavrel: %s\n", start.error.c_str());
        if (start.list_files) fputs(file_table(catalog, kNoFile, 0, list.off_block).c_str(), stderr);
        return 1;
    }

    // The port next: a port that will not open is said before the list.
    std::string port;
    std::string found_line;
    if (!find_port(request, &port, &found_line)) return 1;
    const std::string not_a_port = port_problem(port, request.tape_path);
    if (!not_a_port.empty()) {
        fprintf(stderr, "tavrel: %s\n", not_a_port.c_str());
        return 1;
    }
    // Read before the tape is held exclusively: on Windows nothing else may
    // open it then.
    const uint64_t start_cycles = tape_time_at(list.tap_path, start.offset);
    SerialLink link;
    if (!open_serial_link_silently(port.c_str(), &link)) {
        const std::string reason = platform_open_error();
        fprintf(stderr, "tavrel: cannot open the port %s: %s%s\n", port.c_str(), reason.c_str(),
                port_open_advice(reason).c_str());
        return 1;
    }
    TapeImage tape;
    // Held against other players, open to readers: info and index may
    // look at the tape while it plays.
    if (open_tape_image(list.tap_path.c_str(), &tape, TapeHold::kReadersWelcome) != TapeOpenOutcome::kOpened) {
        close_serial_link(&link);
        close_tape_image(&tape);
        return 1;
    }

    const bool terminal = stdout_is_terminal();
    if (!request.quiet) {
        std::string said = found_line;
        if (!list.index_path.empty()) {
            said += "Files from the index " + list.index_path +
                    (request.index_path.empty() ? " beside the tape (--index names another)\n" : "\n");
        }
        said += tape_overview(catalog, request.tape_path, start, terminal ? terminal_columns() : 0,
                              list.off_block);
        fputs(said.c_str(), stdout);
        fflush(stdout);
    }

    const PlayOutput output =
        request.quiet ? PlayOutput::kQuiet : (terminal ? PlayOutput::kTerminal : PlayOutput::kPlain);
    PlayProgress progress(catalog, start.offset, start_cycles, port, output);
    platform_catch_interrupt();
    int status;
    {
        const TypingUnechoed unechoed;
        status = run_playback_to(&link, &tape, start.offset, progress.sink());
        progress.finish_line();
    }
    if (status == kPlaybackStopped || progress.failed()) {
        // Wrapped at words; the command whole on a line of its own, to be copied.
        const std::string stop =
            wrap_text(where_stopped(catalog, progress) + "; the port is closed. " +
                          (progress.data_bytes_sent() > 0 ? "To resume from the start of that file:"
                                                          : "To start again:"),
                      output_width()) +
            resume_command(request, port, progress) + "\n";
        if (progress.failed()) {
            fprintf(stderr, "tavrel: %s\n%s",
                    failure_cause(progress.failure(), port, request.tape_path).c_str(), stop.c_str());
        } else {
            fputs(stop.c_str(), stdout);
            fflush(stdout);
        }
    }
    return status;
}
