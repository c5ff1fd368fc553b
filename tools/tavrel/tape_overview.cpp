/*
 * Renders the tape summary that play shows: a heading with file count and total time, one row per
 * catalogue entry, and a line saying where playing starts. file_table pads names to a common
 * column, marks the starting entry with > and index entries on no scanned block with !, and fitted
 * cuts each row to the terminal width. off_block holds entry numbers from 0, the form
 * catalog_from_index produces.
 */
#include "tape_overview.h"

#include <algorithm>
#include <cstdio>

#include "model/player_tally.h"
#include "tape_check.h"
#include "tape_index.h"
#include "text_wrap.h"

namespace {

bool is_off_block(const std::vector<int>& off_block, size_t entry) {
    return std::find(off_block.begin(), off_block.end(), static_cast<int>(entry)) != off_block.end();
}

// The line cut to `columns` - 1 characters (0: as it is): the format column
// goes first, then the name is shortened.
std::string fitted(const std::string& head, const std::string& name, size_t name_width, const std::string& tail,
                   int columns) {
    // The full row is built first. Only when it reaches columns characters is it rebuilt from head
    // and name alone, dropping the format, and cut to columns - 1: at 40 columns, a 45-character
    // row becomes head plus name, cut to 39.
    std::string padded = name;
    if (padded.size() < name_width) padded.append(name_width - padded.size(), ' ');
    std::string line = head + padded + "  " + tail;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (columns <= 0 || static_cast<int>(line.size()) < columns) return line;
    const size_t width = static_cast<size_t>(columns - 1);
    line = head + name;
    if (line.size() > width) line.resize(width);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace

std::string file_table(const TapeCatalog& catalog, int marked, int columns,
                       const std::vector<int>& off_block) {
    std::string table;
    // The name column as wide as the longest name ("(unnamed block at 0:11)").
    size_t name_width = 16;
    // The width starts at 16 and grows to the longest shown name, taking the description where the
    // name is empty, the same choice each row makes.
    for (const CatalogEntry& entry : catalog.entries) {
        name_width = std::max(name_width, (entry.name.empty() ? entry.description : entry.name).size());
    }
    for (size_t i = 0; i < catalog.entries.size(); ++i) {
        const CatalogEntry& entry = catalog.entries[i];
        const uint32_t clock = catalog.machine.clock_hz;
        const std::string times =
            format_tape_time(entry.start_cycles, clock) + "-" + format_tape_time(entry.end_cycles, clock);
        const std::string name = entry.name.empty() ? entry.description : entry.name;
        const bool off = is_off_block(off_block, i);
        char head[64];
        // The two-character mark is " >" for the start entry, " !" for off block and "!>" for
        // both. Then comes the 1-based number in three columns and the time range padded to 11.
        snprintf(head, sizeof head, "%s%3zu  %-11s  ",
                 static_cast<int>(i) == marked ? (off ? "!>" : " >") : (off ? " !" : "  "), i + 1,
                 times.c_str());
        // An off-block row shows a note in place of the format, since no scanned block gave it
        // one.
        table += fitted(head, name, name_width, off ? "no block starts here" : loader_family_name(entry.family),
                        columns) +
                 "\n";
        if (entry.repeat_fits) {
            // The wrap width is columns - 1 on a terminal and 80 when columns is 0 or less; the
            // eight-blank indent lines the note up under the row.
            table += wrap_text("        fits (repeat): a data block's first copy fails its check, its repeat fits",
                               columns > 0 ? static_cast<size_t>(columns - 1) : 80, std::string(8, ' '));
        }
    }
    if (!off_block.empty()) {
        std::string numbers;
        // Entry numbers are shown from 1, matching the table's first column.
        for (int i : off_block) numbers += (numbers.empty() ? "" : ", ") + std::to_string(i + 1);
        table += wrap_text(std::string(off_block.size() == 1 ? "Entry " : "Entries ") + numbers +
                               " (marked !) of the index " + (off_block.size() == 1 ? "does" : "do") +
                               " not begin at a block found on the tape: a loader may not start there",
                           columns > 0 ? static_cast<size_t>(columns - 1) : 80);
    }
    return table;
}

std::string tape_overview(const TapeCatalog& catalog, const std::string& tape_path,
                          const StartChoice& start, int columns, const std::vector<int>& off_block) {
    const size_t count = catalog.entries.size();
    std::string text = tape_path + ": " + counted(count, "file") + ", " +
                       format_tape_time(catalog.total_cycles, catalog.machine.clock_hz) + " of tape\n";
    text += file_table(catalog, start.file, columns, off_block);
    // kNoFile means the start is inside no listed file. An offset of 20 is the first byte after
    // the 20-byte TAP header, so the tape's very start; any other offset lies before the first
    // file.
    if (start.file == kNoFile) {
        text += start.offset == 20 ? "Starting at the tape's start" : "Starting before the first file";
    } else {
        const CatalogEntry& entry = catalog.entries[static_cast<size_t>(start.file)];
        // "at" when the start offset equals the entry's pilot offset, "inside" otherwise.
        text += "Starting " + std::string(entry.pilot_offset == start.offset ? "at" : "inside") +
                " file " + std::to_string(start.file + 1);
        if (!entry.name.empty()) text += ", " + entry.name;
    }
    // The offset is always shown in hex through hex_text, as every command writes it.
    text += " (offset " + hex_text(start.offset) + ")\n";
    return text;
}
