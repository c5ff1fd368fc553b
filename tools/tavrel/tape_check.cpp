/*
 * Judges a tape file from the outside, before any pulse scan. look_at_tape_file stats the path and
 * refuses anything but a regular file. It reads only the first kFileKindHeadBytes bytes, asks
 * file_kind what they are, and keeps the TAP header when enough bytes came. tape_play_problem also
 * opens the file the way the player does, to catch one another player holds. The length checks
 * compare the header's length field with the bytes after the header and, given a catalogue, name
 * the files that start past the field's end; tail_loses_nothing compares two catalogues block by
 * block. Every problem is one line of text, empty when there is none.
 */
#include "tape_check.h"

#include "recording/audio_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "container/tap_file.h"
#include "tape/tape_image.h"

namespace {

// The most pulse data a TAP file's 32-bit length field can say.
constexpr uint64_t kMostData = 0xFFFFFFFFull;

// Strips trailing full stops and line ends from a system message so it can sit inside a longer
// line: "Permission denied.\r\n" becomes "Permission denied".
std::string without_full_stop(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Which files, numbered from 1, begin at or past `end`: "3 (BORDER FLASH), 4".
std::string files_from(const TapeCatalog& catalog, uint64_t end, size_t* count) {
    std::string past;
    *count = 0;
    for (size_t i = 0; i < catalog.entries.size(); ++i) {
        const CatalogEntry& entry = catalog.entries[i];
        // Entries are walked in catalogue order; each whose pilot begins at or after end is
        // counted and listed by its 1-based number, with its name in brackets when it has one.
        if (entry.pilot_offset < end) continue;
        past += (past.empty() ? "" : ", ") + std::to_string(i + 1);
        if (!entry.name.empty()) past += " (" + entry.name + ")";
        ++*count;
    }
    return past;
}

// Leaves the problem empty both when the lengths agree and when the file is shorter than a header,
// which has no data after the header to judge.
LengthCheck length_check(const TapHeaderFields& header, uint64_t file_size, const TapeCatalog* catalog) {
    LengthCheck check;
    if (file_size < kTapHeaderBytes) return check;
    // held is the pulse data the file really has after the header, said is what the header claims:
    // a 1020-byte file whose field says 900 holds 1000, so 100 more bytes lie past the field's
    // end.
    const uint64_t held = file_size - kTapHeaderBytes;
    const uint64_t said = header.length_field;
    if (held == 0) {
        check.problem = "the tape holds no pulse data after its header";
        return check;
    }
    if (said == held) return check;
    std::string& text = check.problem;
    text = "the header's length field says " + counted(said, "byte") + ", the file holds " + std::to_string(held);
    if (said < held) {
        // end is the file offset where the field's data stops; any file whose pilot starts there
        // or later is never sent.
        const uint64_t end = kTapHeaderBytes + said;
        text += " (" + std::to_string(held - said) + " more): the device stops " + counted(held - said, "byte") +
                " early";
        if (catalog != nullptr) {
            size_t count = 0;
            const std::string past = files_from(*catalog, end, &count);
            if (count > 0) text += ", and never gets file" + std::string(count == 1 ? " " : "s ") + past;
        }
        // Set only when the surplus is under one kDataChunkSize chunk, the case where cutting the
        // tail might lose nothing and tail_loses_nothing is worth asking.
        check.short_tail = held - said < kDataChunkSize;
    } else {
        text += " (" + std::to_string(said - held) +
                " fewer): the device waits for data the file does not hold and fails at the end";
    }
    return check;
}

}  // namespace

// Adds "s" for every count but 1, so 0 gives "0 bytes".
std::string counted(uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

TapeFileLook look_at_tape_file(const std::string& path) {
    namespace fs = std::filesystem;
    TapeFileLook look;
    std::error_code error;
    // The error_code form does not throw; a missing file is left to the switch below, which gives
    // the ENOENT text whether or not the call set an error.
    const fs::file_status status = fs::status(path, error);
    if (error && status.type() != fs::file_type::not_found) {
        look.problem = "cannot read " + path + ": " + without_full_stop(error.message());
        return look;
    }
    switch (status.type()) {
        case fs::file_type::not_found:
            look.problem = "cannot read " + path + ": " + strerror(ENOENT);
            return look;
        case fs::file_type::regular:
            break;
        case fs::file_type::directory:
            look.problem = path + " is a folder, not a TAP file";
            return look;
        case fs::file_type::fifo:
            look.problem = path + " is a pipe (FIFO), not a TAP file: save the tape to a file first";
            return look;
        default:
            look.problem = path + " is a device or special file, not a TAP file";
            return look;
    }
    // A size that cannot be told is kept as 0, and the larger-than-TAP test below is skipped
    // because it checks error again.
    const uintmax_t size = fs::file_size(path, error);
    look.size = error ? 0 : static_cast<uint64_t>(size);
    // Read as any reader reads, without the player's hold on it, so that a
    // tape being played can be looked at meanwhile.
    errno = 0;
    // errno was cleared just before, so a failed open that sets no errno gives "it does not open"
    // instead of a stale code.
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        look.problem = "cannot read " + path + ": " + (errno != 0 ? strerror(errno) : "it does not open");
#ifdef _WIN32
        // Windows lets no one read a file the classic player holds.
        if (errno == EACCES) look.problem += " (is tavrel-play playing it?)";
#endif
        return look;
    }
    // head is zeroed, so when the file is shorter than the head its unread rest is defined, and
    // got tells how much is real.
    uint8_t head[kFileKindHeadBytes] = {};
    const size_t got = fread(head, 1, sizeof head, file);
    const bool failed = ferror(file) != 0;
    // errno is saved before fclose, which may change it.
    const int read_error = errno;
    fclose(file);
    if (failed) {
        look.problem = "cannot read " + path + ": " + strerror(read_error != 0 ? read_error : EIO);
        return look;
    }
    // file_kind sees the head bytes, the size and the path; a non-empty reason means the file is
    // plainly some other kind.
    const FileKindResult kind = file_kind(head, got, look.size, path);
    look.kind = kind.kind;
    // A cassette recording is read as the tape it holds, whatever its size.
    if (kind.kind == FileKind::kWavRecording || kind.kind == FileKind::kFlacRecording ||
        (kind.kind != FileKind::kTapImage && is_recording_file(path.c_str()))) {
        look.recording = true;
        return look;
    }
    if (!kind.reason.empty()) {
        look.problem = path + " is " + kind.reason;
        return look;
    }
    // With the 20-byte header the largest accepted file is 20 + 4294967295 bytes; one byte more is
    // refused here without reading further.
    if (!error && size > kTapHeaderBytes + kMostData) {
        look.problem = path + " is larger than a TAP file can be (" + std::to_string(size) +
                       " bytes; its length field says at most " + std::to_string(kMostData) + ")";
        return look;
    }
    // When the file is shorter than a header, has_header is false and header keeps its defaults.
    look.has_header = got >= kTapHeaderBytes;
    if (look.has_header) look.header = read_tap_header(head);
    return look;
}

std::string tape_file_problem(const std::string& path) { return look_at_tape_file(path).problem; }

std::string tape_play_problem(const std::string& path) {
    std::string problem = tape_file_problem(path);
    if (!problem.empty()) return problem;
    // Opened as the player opens it, so that a tape another player holds is
    // told here, before any port is touched.
    const PlatformHandle file = platform_open_file(path.c_str());
    // The handle is only a probe: it is closed at once, and the player opens the file again
    // itself.
    if (platform_handle_valid(file)) {
        platform_close(file);
        return "";
    }
    const std::string reason = platform_open_error();
    problem = "cannot play " + path + ": " + reason;
    // The hint is added only when the platform's message contains the word "another".
    if (reason.find("another") != std::string::npos) problem += " (is tavrel play or tavrel-play playing it?)";
    return problem;
}

LengthCheck tape_length_check(const TapeCatalog& catalog) {
    return length_check(catalog.header, catalog.file_size, &catalog);
}

LengthCheck tape_length_check(const TapHeaderFields& header, uint64_t file_size) {
    return length_check(header, file_size, nullptr);
}

// Compares entry counts, then each entry's block count, then every block's offset, kind, size,
// crc32 and check. Any difference means that cutting at the length field changes what is read;
// names and times are not compared.
bool tail_loses_nothing(const TapeCatalog& whole, const TapeCatalog& cut) {
    if (whole.entries.size() != cut.entries.size()) return false;
    for (size_t i = 0; i < whole.entries.size(); ++i) {
        const std::vector<TapeBlock>& a = whole.entries[i].blocks;
        const std::vector<TapeBlock>& b = cut.entries[i].blocks;
        if (a.size() != b.size()) return false;
        for (size_t j = 0; j < a.size(); ++j) {
            if (a[j].offset != b[j].offset || a[j].kind != b[j].kind || a[j].size != b[j].size ||
                a[j].crc32 != b[j].crc32 || a[j].check != b[j].check) {
                return false;
            }
        }
    }
    return true;
}

std::string tape_length_problem(const TapeCatalog& catalog) { return tape_length_check(catalog).problem; }
