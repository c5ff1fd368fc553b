// A tape as the commands take it: a TAP file, or a cassette recording
// (WAV, FLAC ...) told by its content and read as the TAP it converts to.
#pragma once

#include <string>

#include "recording/recording_reader.h"
#include "catalogue/tape_catalog.h"
#include "model/tape_machine.h"

// The clock a recording is read at: the machine and video chosen
// (--machine, --video), C64 PAL where none is.
struct RecordingChoice {
    Machine machine = Machine::kC64;
    Video video = Video::kPal;
};
RecordingChoice recording_choice(const MachineChoice& choice);

// The catalog of the tape at `path`, a TAP read in chunks (with the scan's
// progress on a terminal, the choice over its header's machine) or a
// recording read under every edge setting. `recording`, when given, gets what the
// recording's reading found (left empty for a TAP). False after one line
// on stderr (cannot read it; "no tape signal found").
bool catalog_any_tape(const std::string& path, const MachineChoice& choice, TapeCatalog* catalog,
                      CatalogOptions options = {}, RecordingRead* recording = nullptr);

// Writes the TAP a recording converts to (header and data, streamed). False
// after one line on stderr.
bool convert_recording(const std::string& path, const MachineChoice& choice, const std::string& tap_path,
                       RecordingRead* read);

// One line on stderr for each thing worth saying about a recording read
// (a file cut short); nothing for a TAP.
void warn_recording(const std::string& path, const RecordingRead& read);
