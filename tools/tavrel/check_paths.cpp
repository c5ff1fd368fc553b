/*
 * Turns the typed paths into the list of targets to check, walking folders depth first in sorted
 * name order. Walk keeps a stack of the canonical folders now open, so a symbolic link back into
 * one is reported instead of followed; a folder that cannot be resolved or read becomes a target
 * carrying its problem text rather than an error.
 */
#include "check_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// System error messages may end in a full stop or line break; stripping them lets the message sit
// inside a longer reason.
std::string without_full_stop(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

uint64_t size_of(const fs::path& path) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    // Zero when the size cannot be read, for instance for a missing file.
    return error ? 0 : static_cast<uint64_t>(size);
}

struct Walk {
    std::vector<CheckTarget>* targets;
    // The folders being walked, as the system resolves them: a link back
    // into one of them would walk for ever.
    std::vector<fs::path> open_folders;

    void folder(const fs::path& path) {
        std::error_code error;
        const fs::path real = fs::canonical(path, error);
        if (error) {
            targets->push_back({path.string(), 0, "cannot read the folder: " + without_full_stop(error.message())});
            return;
        }
        // Only the chain of folders now open is compared, so one folder reached by two sibling
        // links is walked twice, while a link to an ancestor is stopped.
        if (std::find(open_folders.begin(), open_folders.end(), real) != open_folders.end()) {
            targets->push_back({path.string(), 0, "a symbolic link back into a folder being walked (a loop): not followed"});
            return;
        }
        std::vector<fs::path> names;
        fs::directory_iterator it(path, error);
        // Names are gathered in full before sorting; an error part way through drops the partial
        // list and reports the folder instead.
        for (; !error && it != fs::directory_iterator(); it.increment(error)) names.push_back(it->path());
        if (error) {
            targets->push_back({path.string(), 0, "cannot read the folder: " + without_full_stop(error.message())});
            return;
        }
        std::sort(names.begin(), names.end());
        open_folders.push_back(real);
        for (const fs::path& name : names) entry(name);
        open_folders.pop_back();
    }

    // A name found in a folder: followed through links, as a person would.
    void entry(const fs::path& path) {
        std::error_code error;
        // fs::status follows links; when it fails the type is not a directory, so the entry is
        // still listed if its name has a tape ending.
        const fs::file_status status = fs::status(path, error);
        const std::string text = path.string();
        if (status.type() == fs::file_type::directory) {
            if (has_tape_ending(text)) {
                targets->push_back({text, 0, "a folder named like a tape: its contents are checked"});
            }
            folder(path);
            return;
        }
        if (!has_tape_ending(text)) return;
        // A dangling link, a loop of links, a device: the check tells.
        targets->push_back({text, status.type() == fs::file_type::regular ? size_of(path) : 0, ""});
    }
};

}  // namespace

bool has_tape_ending(const std::string& path) {
    const std::string name = lower(path);
    for (const char* ending : kTapeEndings) {
        const std::string text = ending;
        // The name must be longer than the ending, so a bare ".tap" is not taken; "GAME.TAP" is,
        // once lowered.
        if (name.size() > text.size() && name.compare(name.size() - text.size(), text.size(), text) == 0) return true;
    }
    return false;
}

std::vector<CheckTarget> check_targets(const std::vector<std::string>& paths) {
    std::vector<CheckTarget> targets;
    Walk walk{&targets, {}};
    for (const std::string& path : paths) {
        std::error_code error;
        // A typed path that is not a folder, even one that does not exist, is a target whatever
        // its ending.
        if (fs::is_directory(path, error)) {
            walk.folder(path);
        } else {
            targets.push_back({path, size_of(path), ""});
        }
    }
    return targets;
}
