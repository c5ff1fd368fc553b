/*
 * Reads index files that list tape offsets with names, finds one beside a tape, and turns an index
 * into the catalogue that play lists. read_index_file parses each line with leading_number and
 * rejects offsets inside the header or past the tape. catalog_from_index sorts the entries and
 * takes format and times from a scanned file starting at the same offset; the others are timed
 * with tape_time_at, which reads the tape from its start. merge_index joins the user's entries
 * with the scanner's, and hex_text is the offset form used in messages.
 */
#include "tape_index.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "container/tap_file.h"
#include "play_progress.h"
#include "tape/buffer_time_meter.h"

namespace {

// Parses the number at the start of `line`; false when there is none, with
// *too_large when its digits say more than 64 bits hold.
bool leading_number(const std::string& line, size_t* end, uint64_t* value, bool* too_large) {
    // The prefix picks the base: "0x1F" is 31, "0b101" is 5, "017" is 15 in octal, and a lone "0"
    // or any other leading digit is decimal.
    size_t at = 0;
    int base = 10;
    if (line.size() > 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) {
        base = 16;
        at = 2;
    } else if (line.size() > 2 && line[0] == '0' && (line[1] == 'b' || line[1] == 'B')) {
        base = 2;
        at = 2;
    } else if (line.size() > 1 && line[0] == '0') {
        base = 8;
    }
    uint64_t result = 0;
    const size_t first = at;
    *too_large = false;
    // Hex letters are taken in every base and then refused by digit >= base, so "0b12" stops at 2
    // and "12abc" stops at a, which the blank test below then rejects.
    for (; at < line.size(); ++at) {
        const char c = static_cast<char>(tolower(static_cast<unsigned char>(line[at])));
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            break;
        }
        if (digit >= base) break;
        // The overflow test comes before the multiply; once set, too_large stays true while the
        // digits are still consumed, so end lands after the whole number for the message.
        if (result > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
            *too_large = true;
        }
        result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    // No digit after the prefix, as in "0xZZ", is no number.
    if (at == first) return false;
    // A number runs to a blank or the line's end: "12abc" is no entry.
    if (at < line.size() && line[at] != ' ' && line[at] != '\t') return false;
    *end = at;
    *value = result;
    return true;
}

// Drops blanks, tabs and carriage returns at both ends; an all-blank line gives "" rather than
// reaching substr with npos.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

// 24 characters hold "0x", up to 16 hex digits and the terminator.
std::string hex_text(uint64_t offset) {
    char text[24];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(offset));
    return text;
}

bool read_index_file(const std::string& path, uint64_t tape_size, std::vector<IndexEntry>* entries,
                     std::string* error, std::vector<std::string>* skipped) {
    // entries is cleared first and filled as lines pass, so on a false return it holds the entries
    // read before the bad line.
    entries->clear();
    // errno is cleared so that a failed open setting none falls back to ENOENT's text.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read the index " + path + ": " + strerror(errno != 0 ? errno : ENOENT);
        return false;
    }
    std::string line;
    for (size_t number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = trimmed(line);
        size_t end = 0;
        uint64_t offset = 0;
        bool too_large = false;
        if (!leading_number(text, &end, &offset, &too_large)) {
            // Only lines that begin with a digit are reported when skipped; blank lines and lines
            // starting with anything else pass silently as notes.
            if (skipped != nullptr && !text.empty() && isdigit(static_cast<unsigned char>(text[0])) != 0) {
                skipped->push_back(path + " line " + std::to_string(number) + ": \"" + text +
                                   "\" is no entry (an offset, a blank, the name): skipped");
            }
            continue;
        }
        const std::string where = path + " line " + std::to_string(number) + ": ";
        if (too_large) {
            *error = where + "the offset " + text.substr(0, end) + " is too large";
            return false;
        }
        // Offsets are file offsets: one below kTapHeaderBytes points into the header, and one at
        // tape_size or beyond has no byte to start at.
        if (offset < kTapHeaderBytes) {
            *error = where + "the offset " + std::to_string(offset) +
                     " lies in the TAP file's 20-byte header";
            return false;
        }
        if (offset >= tape_size) {
            *error = where + "the offset " + hex_text(offset) + " lies past the end of the tape (" +
                     std::to_string(tape_size) + " bytes)";
            return false;
        }
        // The description is the rest of the line after the number, trimmed, and may be empty.
        entries->push_back(IndexEntry{offset, trimmed(text.substr(end))});
    }
    // getline stops both at the end and on an error; bad() tells a read failure apart from
    // reaching the end.
    if (file.bad()) {
        *error = "cannot read the index " + path + ": " + strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

std::string index_beside(const std::string& tape_path) {
    // A dot before the last slash belongs to a folder name, so "dir.v2/tape" has no extension and
    // no index is looked for.
    const size_t dot = tape_path.find_last_of('.');
    const size_t slash = tape_path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    const std::string stem = tape_path.substr(0, dot);
    // ".idx" is tried before ".IDX"; a candidate counts when it opens for reading.
    for (const char* extension : {".idx", ".IDX"}) {
        const std::string candidate = stem + extension;
        std::ifstream probe(candidate);
        if (probe.good()) return candidate;
    }
    return "";
}

// Gives 0 when the file does not open, the same as an offset at the tape's start.
uint64_t tape_time_at(const std::string& path, uint64_t offset) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    BufferTimeMeter meter;
    static uint8_t chunk[65536];
    uint64_t position = 0;
    uint64_t cycles = 0;  // in 64 bits: the meter's own sum wraps
    while (position < offset) {
        const size_t got = fread(chunk, 1, sizeof chunk, file);
        if (got == 0) break;
        // from skips the header bytes in the first chunk and until stops at offset, so only pulse
        // bytes before offset reach the meter: offset 100 with the 20-byte header counts bytes 20
        // to 99 of the first chunk.
        const uint64_t from = position < kTapHeaderBytes ? kTapHeaderBytes - position : 0;
        const uint64_t until = offset - position < got ? offset - position : got;
        if (from < until) {
            cycles += count_cycles_64(&meter, chunk + from, static_cast<uint32_t>(until - from));
        }
        position += got;
    }
    fclose(file);
    return cycles;
}

TapeCatalog catalog_from_index(const TapeCatalog& scanned, const std::vector<IndexEntry>& entries,
                               const std::string& tape_path, std::vector<int>* off_block) {
    // The scanned tape's whole-tape facts are copied over, and only the entries are replaced with
    // the index's.
    TapeCatalog catalog;
    catalog.header = scanned.header;
    catalog.problems = scanned.problems;
    catalog.total_cycles = scanned.total_cycles;
    catalog.one_byte_pulses = scanned.one_byte_pulses;
    catalog.long_counts = scanned.long_counts;
    catalog.file_size = scanned.file_size;
    off_block->clear();
    std::vector<IndexEntry> sorted = entries;
    // stable_sort keeps two entries at one offset in the index's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.offset < b.offset; });
    for (size_t i = 0; i < sorted.size(); ++i) {
        CatalogEntry entry;
        entry.pilot_offset = static_cast<size_t>(sorted[i].offset);
        entry.name = sorted[i].description;
        entry.description = sorted[i].description;
        entry.family = LoaderFamily::kUnknownTurbo;
        entry.unnamed = entry.name.empty();
        // An entry matches a scanned file only when its offset equals that file's pilot offset
        // exactly; any other offset counts as off block.
        const auto found = std::find_if(scanned.entries.begin(), scanned.entries.end(),
                                        [&](const CatalogEntry& block) {
                                            return block.pilot_offset == entry.pilot_offset;
                                        });
        if (found != scanned.entries.end()) {
            entry.family = found->family;
            entry.start_cycles = found->start_cycles;
            entry.end_cycles = found->end_cycles;
        } else {
            off_block->push_back(static_cast<int>(i));
            // tape_time_at reads the tape from its beginning up to this offset for every such
            // entry; end_cycles is set properly in the pass below.
            entry.start_cycles = tape_time_at(tape_path, entry.pilot_offset);
            entry.end_cycles = entry.start_cycles;
        }
        catalog.entries.push_back(entry);
    }
    // An entry off the scanner's blocks runs to the next entry or the end.
    for (int i : *off_block) {
        const size_t next = static_cast<size_t>(i) + 1;
        catalog.entries[static_cast<size_t>(i)].end_cycles =
            next < catalog.entries.size() ? catalog.entries[next].start_cycles : catalog.total_cycles;
    }
    return catalog;
}

std::vector<IndexEntry> merge_index(const std::vector<IndexEntry>& own, const TapeCatalog& scanned) {
    // A scanned file is added only when no user entry has the same offset, and its description
    // becomes the entry's text, so at a shared offset the user's entry wins.
    std::vector<IndexEntry> merged = own;
    for (const CatalogEntry& block : scanned.entries) {
        const bool listed = std::any_of(own.begin(), own.end(), [&](const IndexEntry& entry) {
            return entry.offset == block.pilot_offset;
        });
        if (!listed) merged.push_back(IndexEntry{block.pilot_offset, block.description});
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.offset < b.offset; });
    return merged;
}
