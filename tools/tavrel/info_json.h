// What `tavrel info --json` says of a tape, shared with `tavrel check`,
// whose JSON carries the same fields.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "catalogue/tape_catalog.h"
#include "recording/recording_reader.h"

// The header's platform and video bytes as names ("C64", "PAL"; "unknown").
const char* platform_name(uint8_t platform);
const char* video_name(uint8_t video);
// A CRC-32 as eight lower-case hex digits.
std::string crc_text(uint32_t crc);

// A recording's block: the edge setting that read it ("" for a TAP).
std::string reading_of(const RecordingRead* recording, const TapeBlock& block);

// The tape's header, machine, times, every file with its blocks, and the
// problems found, under "tape" = `path`; for a recording, how it was read.
nlohmann::ordered_json json_of(const std::string& path, const TapeCatalog& catalog,
                               const RecordingRead* recording = nullptr);
