// Which files `tavrel check` looks at: the paths typed, folders walked
// through, in a stable order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The endings of the files a folder walk takes as tapes, compared without
// regard to case: TAP files and cassette recordings.
inline constexpr const char* kTapeEndings[] = {".tap", ".wav", ".flac", ".rf64", ".w64"};

bool has_tape_ending(const std::string& path);

// One thing to check: a file, or something found on the walk that has a
// verdict of its own without being read (`problem` not empty).
struct CheckTarget {
    std::string path;
    uint64_t size = 0;  // bytes on disk as the walk saw them, for the progress bar
    std::string problem;
};

// Every path as typed, in order: a file is checked whatever its name; a
// folder is walked in name order, its subfolders too, taking the files with
// a tape ending. A folder that cannot be opened, a symbolic link that leads
// back into a folder being walked, and a folder named like a tape each
// become a target with its problem, so that nothing is passed over in
// silence and no loop is followed.
std::vector<CheckTarget> check_targets(const std::vector<std::string>& paths);
