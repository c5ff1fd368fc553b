// The subcommands; each gets the arguments after its own name and gives
// the exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/tape_machine.h"

int run_make(int argc, char** argv);
int run_index(int argc, char** argv);

struct InfoRequest {
    std::vector<std::string> tapes;  // one or more TAP files, as typed
    bool json = false;    // one JSON object per tape (an array of them for several)
    bool blocks = false;  // every file's blocks under it
    bool wide = false;    // lines as long as they need, names in full
    // --machine, --video: over a TAP header's, and a recording's clock
    // (default C64 PAL).
    MachineChoice machine;
    std::string html;     // also draw the tapes on this report page (empty: none)
};
int run_info(const InfoRequest& request);

struct ExtractRequest {
    std::string tape;
    std::string folder;  // empty: the current folder
    MachineChoice machine;  // as InfoRequest's
};
int run_extract(const ExtractRequest& request);


// tavrel convert IN OUT: a recording to a TAP, or a TAP to a WAV.
struct ConvertRequest {
    std::string in;
    std::string out;
    MachineChoice machine;  // a recording's clock (default C64 PAL)
    uint32_t rate = 44100;  // the WAV's samples a second
};
int run_convert(const ConvertRequest& request);

struct TapeCatalog;

// For the subcommands that read one tape: checks that exactly one argument
// names it and loads the file. False after a one-line message.
bool load_tape_argument(const char* command, int argc, char** argv, std::vector<uint8_t>* file);

// The same check, then the tape's catalog, read from disk a chunk at a time.
bool catalog_tape_argument(const char* command, int argc, char** argv, TapeCatalog* catalog);
