// One tape checked: read once, as `tavrel info` reads it, and judged.
#pragma once

#include <string>

#include "check_paths.h"
#include "catalogue/tape_catalog.h"
#include "tape_verdict.h"

struct TapeCheckup {
    std::string path;
    uint64_t size = 0;          // bytes of the file (0 when it could not be told)
    bool catalogued = false;    // `catalog` holds the tape's catalogue
    TapeCatalog catalog;
    TapeVerdict verdict;
};

// Never stops and never hangs on what it is given: a file that cannot be
// opened, a folder, a device, a file larger than a TAP file can be (it is
// not read), another kind of file each get their verdict.
TapeCheckup check_tape(const CheckTarget& target);
