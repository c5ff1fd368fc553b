// tavrel index over one tape or several, to standard output or into
// NAME.idx beside each tape, and merged with an index the user keeps.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "output_file.h"
#include "scan_progress.h"
#include "tape_check.h"
#include "tape_index.h"
#include "tape_source.h"
#include "toolbox_commands.h"

namespace {

// Drops the extension after the last dot that follows the last slash or backslash. "games/a.tap"
// gives "games/a.idx", while "dir.v2/tape" has no extension and gives "dir.v2/tape.idx".
std::string index_path_for(const std::string& tape) {
    const size_t dot = tape.find_last_of('.');
    const size_t slash = tape.find_last_of("/\\");
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? tape.substr(0, dot) : tape) + ".idx";
}

// The index's text for one tape; false after its message when the tape
// cannot be read. `sound` false when the listing stands but the tape lacks
// the signature.
bool index_text(const IndexRequest& request, const std::string& tape, std::string* text, bool* sound) {
    // A tape that cannot be opened, or is no tape, ends here with one message and no scan.
    const TapeFileLook look = look_at_tape_file(tape);
    if (!look.problem.empty()) {
        fprintf(stderr, "tavrel: %s\n", look.problem.c_str());
        return false;
    }
    // Said at once, before a scan that may take long.
    if (look.has_header && !look.header.signature_ok) {
        fprintf(stderr, "tavrel: warning: %s does not start with %s or %s; scanning it all the same\n",
                tape.c_str(), kTapSignature, kC16TapSignature);
    }
    TapeCatalog catalog;
    // sound is set only once the catalog has been read; a failed read leaves the caller's value.
    if (!catalog_any_tape(tape, request.machine, &catalog)) return false;
    *sound = catalog.header.signature_ok;
    // The text is cleared so that it holds only this tape's index.
    text->clear();
    if (!request.merge_path.empty()) {
        std::vector<IndexEntry> own;
        std::string error;
        std::vector<std::string> skipped;
        // The kept index is read against this tape's size. Lines it cannot take come back in
        // skipped and only draw warnings, while a failure to read the file fails this tape.
        if (!read_index_file(request.merge_path, catalog.file_size, &own, &error, &skipped)) {
            fprintf(stderr, "tavrel: %s\n", error.c_str());
            return false;
        }
        for (const std::string& line : skipped) fprintf(stderr, "tavrel: warning: %s\n", line.c_str());
        // Each merged entry is written as its offset in hex, followed by its description when it
        // has one.
        for (const IndexEntry& entry : merge_index(own, catalog)) {
            *text += hex_text(entry.offset) + (entry.description.empty() ? "" : " " + entry.description) + "\n";
        }
    } else {
        for (const CatalogEntry& entry : catalog.entries) *text += catalog_index_line(entry) + "\n";
    }
    for (const std::string& problem : catalog.problems) {
        fprintf(stderr, "tavrel: %s: %s\n", tape.c_str(), problem.c_str());
    }
    if (catalog.entries.empty()) {
        fprintf(stderr, "tavrel: %s: no file found (no block with a pilot)\n", tape.c_str());
    }
    return true;
}

std::string entries_text(const std::string& text) {
    // Every line built here ends in a newline, so counting newlines counts entries: 1 gives "1
    // entry", and 0 or 5 give "0 entries" or "5 entries".
    const auto lines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
    return lines == 1 ? "1 entry" : std::to_string(lines) + " entries";
}

bool write_text(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fprintf(stderr, "tavrel: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // errno is saved right after fwrite because fclose may change it. The fclose error is shown
    // only when the write itself succeeded.
    const int write_error = errno;
    if (fclose(file) != 0 || !written) {
        fprintf(stderr, "tavrel: cannot write %s: %s\n", path.c_str(),
                strerror(written ? errno : write_error));
        return false;
    }
    return true;
}

}  // namespace

int run_index_command(const IndexRequest& request) {
    // A merge pairs one kept index with one tape, so several tapes are refused before any scan.
    if (!request.merge_path.empty() && request.tapes.size() != 1) {
        fprintf(stderr, "tavrel: index --merge takes one tape\n");
        return 1;
    }
    int status = 0;
    // Headings appear only when several tapes go to standard output; written indexes each go to a
    // file of their own.
    const bool headings = request.tapes.size() > 1 && !request.write;
    for (size_t i = 0; i < request.tapes.size(); ++i) {
        const std::string& tape = request.tapes[i];
        std::string text;
        bool sound = true;
        if (!index_text(request, tape, &text, &sound)) {
            // A failed tape sets the status, but the remaining tapes are still indexed.
            status = 1;
            continue;
        }
        if (!sound) status = 1;
        if (request.write) {
            const std::string path = index_path_for(tape);
            // The index merged into is the one to replace: its entries are kept.
            std::error_code same_error;
            // equivalent also catches the same file named two ways. A path that does not exist yet
            // gives false, with same_error set instead of an exception.
            const bool merged_into =
                !request.merge_path.empty() && std::filesystem::equivalent(path, request.merge_path, same_error);
            // output_problem is told that overwriting is allowed when --force is given or the path
            // is the merged index. The --merge hint is passed only when no merge was asked for.
            const std::string refused = output_problem(
                path, request.tapes, request.force || merged_into,
                request.merge_path.empty() ? "or --merge " + path + " keeps its entries and adds the files it lacks"
                                           : "");
            if (!refused.empty()) {
                fprintf(stderr, "tavrel: %s\n", refused.c_str());
                status = 1;
                continue;
            }
            if (!write_text(path, text)) {
                status = 1;
                continue;
            }
            printf("%s: %s\n", path.c_str(), entries_text(text).c_str());
        } else {
            // Every heading but the first gets a blank line before it, as in "==> a.tap <==".
            if (headings) printf("%s==> %s <==\n", i == 0 ? "" : "\n", tape.c_str());
            fputs(text.c_str(), stdout);
        }
    }
    return status;
}
