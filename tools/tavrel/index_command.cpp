/*
 * Prints one index line per file found on the tape named, while the catalog's problems, and a note
 * when no file was found, go to standard error. A tape without the TAP signature is listed all the
 * same, with exit status 1.
 */
#include <cstdio>

#include "commands.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"

int run_index(int argc, char** argv) {
    TapeCatalog catalog;
    if (!catalog_tape_argument("index", argc, argv, &catalog)) return 1;
    // argv[0] is the tape path named in every message.
    const char* path = argv[0];
    if (!catalog.header.signature_ok) {
        fprintf(stderr, "tavrel: warning: %s does not start with %s or %s; scanning it all the same\n",
                path, kTapSignature, kC16TapSignature);
    }
    for (const CatalogEntry& entry : catalog.entries) puts(catalog_index_line(entry).c_str());
    for (const std::string& problem : catalog.problems) {
        fprintf(stderr, "tavrel: %s: %s\n", path, problem.c_str());
    }
    if (catalog.entries.empty()) {
        fprintf(stderr, "tavrel: %s: no file found (no block with a pilot)\n", path);
    }
    // The listing stands, but a file without the signature is not a sound TAP file.
    return catalog.header.signature_ok ? 0 : 1;
}
