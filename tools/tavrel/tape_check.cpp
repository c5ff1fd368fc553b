#include "tape_check.h"

#include "recording/audio_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "tap_file.h"

namespace {

// The most pulse data a TAP file's 32-bit length field can say.
constexpr uint64_t kMostData = 0xFFFFFFFFull;

std::string without_full_stop(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string counted(uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string tape_file_problem(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && status.type() != fs::file_type::not_found) {
        return "cannot read " + path + ": " + without_full_stop(error.message());
    }
    switch (status.type()) {
        case fs::file_type::not_found:
            return "cannot read " + path + ": " + strerror(ENOENT);
        case fs::file_type::regular:
            break;
        case fs::file_type::directory:
            return path + " is a folder, not a TAP file";
        case fs::file_type::fifo:
            return path + " is a pipe (FIFO), not a TAP file: save the tape to a file first";
        default:
            return path + " is a device or special file, not a TAP file";
    }
    const uintmax_t size = fs::file_size(path, error);
    // A recording may be larger (RF64, W64): it is not played byte for byte.
    if (!error && size > kTapHeaderBytes + kMostData && !is_recording_file(path.c_str())) {
        return path + " is larger than a TAP file can be (" + std::to_string(size) +
               " bytes; its length field says at most " + std::to_string(kMostData) + ")";
    }
    // Opened as the player opens it, so that a tape held by another
    // program is told here, before any port is touched.
    const PlatformHandle file = platform_open_file(path.c_str());
    if (!platform_handle_valid(file)) return "cannot read " + path + ": " + platform_open_error();
    platform_close(file);
    return "";
}

std::string tape_length_problem(const TapeCatalog& catalog) {
    if (catalog.file_size < kTapHeaderBytes) return "";
    const uint64_t held = catalog.file_size - kTapHeaderBytes;
    const uint64_t said = catalog.header.length_field;
    if (held == 0) return "the tape holds no pulse data after its header";
    if (said == held) return "";
    std::string text = "the header's length field says " + counted(said, "byte") +
                       ", the file holds " + std::to_string(held);
    if (said < held) {
        const uint64_t end = kTapHeaderBytes + said;
        std::string past;
        size_t count = 0;
        for (size_t i = 0; i < catalog.entries.size(); ++i) {
            const CatalogEntry& entry = catalog.entries[i];
            if (entry.pilot_offset < end) continue;
            past += (past.empty() ? "" : ", ") + std::to_string(i + 1);
            if (!entry.name.empty()) past += " (" + entry.name + ")";
            ++count;
        }
        text += " (" + std::to_string(held - said) + " more): the device stops " +
                counted(held - said, "byte") + " early";
        if (count > 0) text += ", and never gets file" + std::string(count == 1 ? " " : "s ") + past;
    } else {
        text += " (" + std::to_string(said - held) +
                " fewer): the device waits for data the file does not hold and fails at the end";
    }
    return text;
}
