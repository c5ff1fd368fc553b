// What `tavrel play` says of the tape before it plays.
#pragma once

#include <string>
#include <vector>

#include "start_choice.h"
#include "catalogue/tape_catalog.h"

// One line per file: its number (from 1), tape times, name and format; the
// file at `marked` (an entry index, or kNoFile) carries a ">", the entries
// listed in `off_block` (an index's entries off the scanner's blocks) a
// "!". With `columns` above 0 each line is kept shorter than that: the
// format goes first, then the name is cut.
std::string file_table(const TapeCatalog& catalog, int marked, int columns = 0,
                       const std::vector<int>& off_block = {});

// The tape's name, its files and total time, and where playing starts.
std::string tape_overview(const TapeCatalog& catalog, const std::string& tape_path,
                          const StartChoice& start, int columns = 0,
                          const std::vector<int>& off_block = {});
