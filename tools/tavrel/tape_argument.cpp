/*
 * Checks that a command got exactly one tape path. It then either loads that TAP file's bytes or
 * scans the file into a catalogue. On a wrong argument count, or when loading fails, it prints one
 * line starting with "tavrel:" to stderr and returns false.
 */
#include <cstdio>
#include <string>

#include "commands.h"
#include "scan_progress.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"

namespace {

// argc counts only the tape arguments, so argv[0] is the tape's path.
bool one_tape(const char* command, int argc) {
    if (argc == 1) return true;
    fprintf(stderr, "tavrel: %s takes one TAP file\n", command);
    return false;
}

}  // namespace

bool load_tape_argument(const char* command, int argc, char** argv, std::vector<uint8_t>* file) {
    if (!one_tape(command, argc)) return false;
    std::string reason;
    if (load_tap_file(argv[0], file, &reason) == TapLoadOutcome::kLoaded) return true;
    fprintf(stderr, "tavrel: %s\n", reason.c_str());
    return false;
}

bool catalog_tape_argument(const char* command, int argc, char** argv, TapeCatalog* catalog) {
    return one_tape(command, argc) && scan_tape(argv[0], catalog);
}
