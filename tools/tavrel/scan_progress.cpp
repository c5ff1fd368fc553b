/*
 * Reads a tape's catalog and shows its progress only when standard error is a terminal. A callback
 * handed to the catalog reader draws a carriage-return line once 700 ms have passed and redraws at
 * most every 200 ms; the line is erased after. A failed read prints its reason either way.
 */
#include "scan_progress.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "console.h"

namespace {

// Shorter scans pass without a word.
constexpr auto kQuietScan = std::chrono::milliseconds(700);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

std::string scan_progress_line(const std::string& path, uint64_t read, uint64_t size) {
    // Clamped at 100, and a size of 0 also gives 100. Example: 45 of 100 bytes read gives 45%.
    const uint64_t percent = size == 0 ? 100 : (read >= size ? 100 : read * 100 / size);
    return "Reading " + path + ": " + std::to_string(percent) + "%";
}

namespace {

bool read_or_say_why(const std::string& path, TapeCatalog* catalog, const CatalogOptions& options) {
    std::string reason;
    if (catalog_tape_file(path.c_str(), catalog, options, &reason)) return true;
    fprintf(stderr, "tavrel: %s\n", reason.c_str());
    return false;
}

}  // namespace

bool scan_tape(const std::string& path, TapeCatalog* catalog, CatalogOptions options) {
    if (!stderr_is_terminal()) return read_or_say_why(path, catalog, options);
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    Clock::time_point drawn{};
    bool shown = false;
    options.progress = [&](uint64_t read) {
        const Clock::time_point now = Clock::now();
        if (now - started < kQuietScan || (shown && now - drawn < kRedrawEvery)) return;
        drawn = now;
        shown = true;
        // \033[K clears the rest of the line. When the size lookup failed, the size is passed as
        // 0, which shows 100%.
        fprintf(stderr, "\r%s\033[K", scan_progress_line(path, read, error ? 0 : size).c_str());
        fflush(stderr);
    };
    std::string reason;
    const bool read = catalog_tape_file(path.c_str(), catalog, options, &reason);
    if (shown) fputs("\r\033[K", stderr);
    if (!read) fprintf(stderr, "tavrel: %s\n", reason.c_str());
    return read;
}
