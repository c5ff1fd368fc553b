// A tape's catalog read from disk, its progress shown on standard error
// when that is a terminal and the scan takes longer than a moment.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/tape_catalog.h"

// "Reading NAME: 45%": the line a long scan shows.
std::string scan_progress_line(const std::string& path, uint64_t read, uint64_t size);

// catalog_tape_file with the progress shown; the line is cleared after.
bool scan_tape(const std::string& path, TapeCatalog* catalog, CatalogOptions options = {});
