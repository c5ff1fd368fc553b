// A tape as the commands take it: a TAP file, or a cassette recording
// (WAV, FLAC ...) told by its content and read as the TAP it converts to.
#pragma once

#include <string>

#include "recording/recording_reader.h"
#include "tape_catalog.h"
#include "tape_machine.h"

// --machine and --video: the clock a recording is read at (a TAP's header
// says its own).
struct RecordingChoice {
    Machine machine = Machine::kC64;
    Video video = Video::kPal;
};

// "c64", "vic20", "c16" and "pal", "ntsc" as typed (checked by the parser).
RecordingChoice recording_choice(const std::string& machine, const std::string& video);

// The catalog of the tape at `path`, a TAP read in chunks or a recording
// read under every edge setting. `recording`, when given, gets what the
// recording's reading found (left empty for a TAP). False after one line
// on stderr (cannot read it; "no tape signal found").
bool catalog_any_tape(const std::string& path, const RecordingChoice& choice, TapeCatalog* catalog,
                      const CatalogOptions& options = {}, RecordingRead* recording = nullptr);

// Writes the TAP a recording converts to (header and data, streamed). False
// after one line on stderr.
bool convert_recording(const std::string& path, const RecordingChoice& choice, const std::string& tap_path,
                       RecordingRead* read);

// One line on stderr for each thing worth saying about a recording read
// (a file cut short); nothing for a TAP.
void warn_recording(const std::string& path, const RecordingRead& read);
