/*
 * check_tape turns one path into a TapeCheckup that always carries a verdict. It tries, in order:
 * a problem handed in with the target, a problem from tape_file_problem, a file shorter than a TAP
 * header, a recording, and a TAP file. Recordings are read through read_recording and TAP files
 * through catalog_tape_file, and each catalogue found is judged by verdict_of. Any failure becomes
 * not_a_tape with its reason.
 */
#include "tape_checkup.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "recording/audio_file.h"
#include "recording/recording_reader.h"
#include "tape_check.h"

namespace {

// The reason tape_file_problem gives, without the path it starts or ends
// with: the check's line names the path once already.
std::string without_path(std::string reason, const std::string& path) {
    // For the path a.tap, "cannot read a.tap: No such file" becomes "cannot read: No such file",
    // and "a.tap is a folder, not a TAP file" becomes "a folder, not a TAP file"; the 4 skipped is
    // the length of " is ".
    const std::string cannot = "cannot read " + path + ": ";
    if (reason.rfind(cannot, 0) == 0) return "cannot read: " + reason.substr(cannot.size());
    if (reason.rfind(path + " is ", 0) == 0) return reason.substr(path.size() + 4);
    return reason;
}

}  // namespace

TapeCheckup check_tape(const CheckTarget& target) {
    TapeCheckup checkup;
    checkup.path = target.path;
    checkup.size = target.size;
    if (!target.problem.empty()) {
        checkup.verdict = not_a_tape(target.problem);
        return checkup;
    }
    const std::string problem = tape_file_problem(target.path);
    if (!problem.empty()) {
        checkup.verdict = not_a_tape(without_path(problem, target.path));
        return checkup;
    }
    std::error_code error;
    checkup.size = static_cast<uint64_t>(std::filesystem::file_size(target.path, error));
    // A readable file shorter than a header is not scanned: an empty catalogue holding only the
    // size is judged.
    if (!error && checkup.size < kTapHeaderBytes) {
        checkup.catalog.file_size = checkup.size;
        checkup.verdict = verdict_of(checkup.catalog);
        return checkup;
    }
    if (is_recording_file(target.path.c_str())) {
        // Read as `info` reads a recording: every edge setting, at the C64
        // PAL clock; one that holds no tape is no tape.
        RecordingRead read;
        std::string reason;
        if (!read_recording(target.path.c_str(), RecordingOptions{}, &read, &reason)) {
            checkup.verdict = not_a_tape(reason);
            return checkup;
        }
        if (!read.tape_signal) {
            checkup.verdict = not_a_tape("no tape signal found");
            return checkup;
        }
        checkup.catalog = std::move(read.catalog);
        checkup.catalogued = true;
        checkup.verdict = verdict_of(checkup.catalog);
        return checkup;
    }
    std::string reason;
    if (!catalog_tape_file(target.path.c_str(), &checkup.catalog, {}, &reason)) {
        checkup.verdict = not_a_tape(reason);
        return checkup;
    }
    checkup.catalogued = true;
    checkup.size = checkup.catalog.file_size;
    checkup.verdict = verdict_of(checkup.catalog);
    return checkup;
}
