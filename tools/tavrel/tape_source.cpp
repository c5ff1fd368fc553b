/*
 * Lets the commands take either a TAP file or an audio recording. catalog_any_tape decides with
 * is_recording_file: a TAP goes to scan_tape with the machine choice, while a recording goes
 * through read_recording with options built from the choice, and its catalog is moved out.
 * convert_recording streams the TAP bytes read_recording produces into a file behind a placeholder
 * header, then rewrites the header from the catalog afterwards, and deletes the file on any
 * failure. Each failure prints one stderr line.
 */
#include "tape_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "recording/audio_file.h"
#include "scan_progress.h"

namespace {

// Always false, so callers can return its result directly.
bool recording_failed(const std::string& path, const std::string& reason) {
    fprintf(stderr, "tavrel: %s: %s\n", path.c_str(), reason.c_str());
    return false;
}

RecordingOptions options_for(const MachineChoice& chosen, const CatalogOptions& catalog) {
    const RecordingChoice choice = recording_choice(chosen);
    RecordingOptions options;
    options.machine = choice.machine;
    options.video = choice.video;
    options.catalog = catalog;
    return options;
}

}  // namespace

// Fields not given keep the defaults, C64 and PAL.
RecordingChoice recording_choice(const MachineChoice& choice) {
    RecordingChoice recording;
    if (choice.machine_given) recording.machine = choice.machine;
    if (choice.video_given) recording.video = choice.video;
    return recording;
}

void warn_recording(const std::string& path, const RecordingRead& read) {
    if (!read.warning.empty()) fprintf(stderr, "tavrel: warning: %s: %s\n", path.c_str(), read.warning.c_str());
}

bool catalog_any_tape(const std::string& path, const MachineChoice& choice, TapeCatalog* catalog,
                      CatalogOptions options, RecordingRead* recording) {
    // For a TAP the choice travels inside the catalog options; a recording gets it through
    // options_for.
    if (!is_recording_file(path.c_str())) {
        options.machine_choice = choice;
        return scan_tape(path, catalog, options);
    }
    RecordingRead read;
    std::string reason;
    if (!read_recording(path.c_str(), options_for(choice, options), &read, &reason)) {
        return recording_failed(path, reason);
    }
    if (!read.tape_signal) return recording_failed(path, "no tape signal found");
    warn_recording(path, read);
    *catalog = std::move(read.catalog);
    // Resets the moved-from catalog, so what `recording` receives holds an empty catalog.
    read.catalog = TapeCatalog{};
    if (recording != nullptr) *recording = std::move(read);
    return true;
}

bool convert_recording(const std::string& path, const MachineChoice& choice, const std::string& tap_path,
                       RecordingRead* read) {
    FILE* out = fopen(tap_path.c_str(), "wb");
    if (out == nullptr) {
        fprintf(stderr, "tavrel: cannot write %s: %s\n", tap_path.c_str(), strerror(errno));
        return false;
    }
    // The header's length is known at the end: a place for it first.
    std::vector<uint8_t> header(kTapHeaderBytes);
    // Zero bytes now; the real header is written over them once reading has finished.
    bool written = fwrite(header.data(), 1, header.size(), out) == header.size();
    const TapBytesSink sink = [&](const uint8_t* data, size_t size) {
        // After the first failed write, `written` stays false and later chunks are not written.
        written = written && fwrite(data, 1, size, out) == size;
        return written;
    };
    std::string reason;
    const bool ok = read_recording(path.c_str(), options_for(choice, {}), read, &reason, sink);
    if (ok && written) {
        const TapHeaderFields& fields = read->catalog.header;
        write_tap_header(&header, fields.version, fields.length_field, fields.platform, fields.video,
                         fields.c16_signature);
        // The header is rewritten only when reading and every write succeeded.
        written = fseek(out, 0, SEEK_SET) == 0 && fwrite(header.data(), 1, header.size(), out) == header.size();
    }
    // errno is saved before fclose, so fclose cannot overwrite it.
    const int error = errno;
    written = fclose(out) == 0 && written;
    // On reading, writing or signal failure the partial file is removed. A write failure is
    // reported before a missing signal, and a reading failure's own reason is given only when the
    // writes went through.
    if (!ok || !written || !read->tape_signal) {
        std::remove(tap_path.c_str());
        if (!ok && written) return recording_failed(path, reason);
        if (!written) {
            fprintf(stderr, "tavrel: cannot write %s: %s\n", tap_path.c_str(), strerror(error));
            return false;
        }
        return recording_failed(path, "no tape signal found");
    }
    warn_recording(path, *read);
    return true;
}
