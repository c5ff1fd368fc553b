// The toolbox's subcommands, each given what its command line said and
// giving the exit status.
#pragma once

#include <string>
#include <vector>

#include "model/tape_machine.h"

struct PlayRequest {
    std::string tape_path;
    std::string port;         // empty: find the device's port
    std::string from;         // a file's number (from 1) or name; empty: see offset
    std::string offset;       // a byte offset as typed; empty with `from`: the tape's start
    bool from_given = false;  // --from was typed, if with an empty name
    std::string index_path;   // --index; empty: NAME.idx beside the tape, if there is one
    bool force = false;       // play a tape whose header is odd or disagrees with its data
    bool quiet = false;       // only the end line and errors
    std::string machine;      // --machine and --video as typed ("": the header's, a recording's C64 PAL)
    std::string video;
    MachineChoice machine_choice;  // the same, read
};

int run_play(const PlayRequest& request);
int run_ports();

// tavrel index TAPE...: with several tapes a heading each; with `write`
// NAME.idx beside each tape instead of standard output; with `merge_path`
// (one tape) that index's entries kept and the files it lacks added.
struct IndexRequest {
    std::vector<std::string> tapes;
    bool write = false;
    bool force = false;  // --write replaces an index there is
    std::string merge_path;
    MachineChoice machine;  // --machine, --video: over a TAP header's, and a recording's clock
};
int run_index_command(const IndexRequest& request);
