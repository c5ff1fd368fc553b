// Where `tavrel play` starts: a file chosen by number or name, or a byte
// offset, checked against what is on the tape.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/tape_catalog.h"

inline constexpr int kNoFile = -1;

struct StartChoice {
    bool ok = false;
    uint32_t offset = 20;   // the start offset handed to the playback
    int file = kNoFile;     // index into the catalog's entries of the file played first
    std::string error;      // when not ok: one line, then the files when list_files
    bool list_files = false;
};

// `from` is a file's number as info shows it (from 1) or its name (case
// insensitive; a unique prefix will do); `offset` a byte offset in decimal
// or 0x hex, 20 or more. Both empty: the tape's start, unless `from_given`
// says an empty name was typed, which is refused. `index_path` names the
// index the catalog's files come from ("": the scan's), for the message
// when the number is not on the list.
StartChoice choose_start(const TapeCatalog& catalog, const std::string& from,
                         const std::string& offset, bool from_given = false,
                         const std::string& index_path = "");

// The entry whose file holds `offset`: the last one starting at or before
// it, or kNoFile before the first.
int file_at_offset(const TapeCatalog& catalog, uint64_t offset);

// What a person calls the file: its name, or "unnamed block".
std::string file_label(const TapeCatalog& catalog, int file);

// The file with its number, as the status line shows it: "2 COUNTDOWN", or
// "file 3 (unnamed)".
std::string numbered_label(const TapeCatalog& catalog, int file);
