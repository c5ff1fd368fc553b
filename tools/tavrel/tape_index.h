// Index files as tape archives ship them beside the tape (`0x14 NAME`, one
// entry a line): read, turned into the list of files `play` shows, and
// merged with what the scanner found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"

struct IndexEntry {
    uint64_t offset = 0;
    std::string description;
};

// Every line that starts with a number (decimal, 0x hex, 0b binary, octal
// with a leading 0) is an entry; its description is the rest of the line,
// blanks around it dropped. Other lines are notes and are skipped. False
// with one line in *error: the file cannot be read (and why), a number too
// large, an offset in the header or past the end of a tape of `tape_size`
// bytes.
// A line that starts with a digit but is no entry ("12abc NAME") is
// skipped too, and said in *skipped, one line each, when given.
bool read_index_file(const std::string& path, uint64_t tape_size,
                     std::vector<IndexEntry>* entries, std::string* error,
                     std::vector<std::string>* skipped = nullptr);

// NAME.idx beside NAME.tap when there is one (either case of the
// extension), else "".
std::string index_beside(const std::string& tape_path);

// The index as the file list: each entry a file, its description the
// name, its offset the start; the times counted from the tape. An entry
// at a block the scanner found takes that block's format and end; the
// others are listed in *off_block (entry numbers from 0).
TapeCatalog catalog_from_index(const TapeCatalog& scanned, const std::vector<IndexEntry>& entries,
                               const std::string& tape_path, std::vector<int>* off_block);

// The user's entries kept as they are, the scanner's files the index lacks
// added, all in tape order.
std::vector<IndexEntry> merge_index(const std::vector<IndexEntry>& own, const TapeCatalog& scanned);

// The tape time at `offset`, counted as the player's time line counts it.
uint64_t tape_time_at(const std::string& path, uint64_t offset);

// An offset as every command writes it: 0x and lower-case hex.
std::string hex_text(uint64_t offset);
