/*
 * Turns the play command's offset and file choice into a start offset and file. An offset wins
 * when given, then a whole number in range, then a name among the catalog's entries. An exact name
 * beats a prefix, and ties are refused with the candidates listed. Each refusal carries one line
 * and whether the file list should follow it. The helpers at the end map an offset to its file and
 * label files for messages.
 */
#include "start_choice.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// Where the tape data begins after the 20-byte header named in the offset message; it is also the
// start when nothing is chosen.
constexpr uint32_t kFirstPulseOffset = 20;

std::string upper(const std::string& text) {
    std::string result = text;
    for (char& c : result) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return result;
}

// Empty text does not count as digits.
bool all_digits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (isdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

// ok stays false, and offset and file keep their defaults.
StartChoice failure(std::string error, bool list_files) {
    StartChoice choice;
    choice.error = std::move(error);
    choice.list_files = list_files;
    return choice;
}

// The index must be valid. The offset is the file's pilot, so playback begins at its lead-in.
StartChoice at_file(const TapeCatalog& catalog, int file) {
    StartChoice choice;
    choice.ok = true;
    choice.file = file;
    choice.offset = static_cast<uint32_t>(catalog.entries[static_cast<size_t>(file)].pilot_offset);
    return choice;
}

std::string numbered_names(const TapeCatalog& catalog, const std::vector<int>& files) {
    std::string names;
    for (int i : files) {
        names += (names.empty() ? "" : ", ") + std::to_string(i + 1) + " " +
                 catalog.entries[static_cast<size_t>(i)].name;
    }
    return names;
}

// The name as typed names it: a control code (shown as '?', as a byte
// without a printable form is) is not typed, so a name is matched both as
// shown and without its '?'.
std::vector<std::string> typed_forms(const std::string& name) {
    std::string bare;
    for (char c : name) {
        if (c != '?') bare += c;
    }
    std::vector<std::string> forms = {upper(name)};
    if (bare != name) forms.push_back(upper(bare));
    return forms;
}

// Entries without a name are skipped. With "GAME" and "GAME 2" on the tape, "game" is a whole
// match for one and plays it; "ga" starts both and is refused with the two listed. A name shorter
// than the text never matches as a prefix.
StartChoice by_name(const TapeCatalog& catalog, const std::string& from) {
    const std::string wanted = upper(from);
    std::vector<int> whole;
    std::vector<int> prefixed;
    for (size_t i = 0; i < catalog.entries.size(); ++i) {
        if (catalog.entries[i].name.empty()) continue;
        bool is_whole = false;
        bool is_prefixed = false;
        for (const std::string& name : typed_forms(catalog.entries[i].name)) {
            // A whole name wins over names it is the start of ("GAME" and "GAME 2").
            is_whole = is_whole || name == wanted;
            is_prefixed = is_prefixed || name.compare(0, wanted.size(), wanted) == 0;
        }
        if (is_whole) whole.push_back(static_cast<int>(i));
        if (is_prefixed) prefixed.push_back(static_cast<int>(i));
    }
    if (whole.size() == 1) return at_file(catalog, whole[0]);
    if (whole.size() > 1) {
        return failure(std::to_string(whole.size()) + " files are named \"" + from + "\" (" +
                           numbered_names(catalog, whole) + "): give the number",
                       true);
    }
    if (prefixed.size() == 1) return at_file(catalog, prefixed[0]);
    if (prefixed.empty()) return failure("no file on the tape is named \"" + from + "\"", true);
    return failure("\"" + from + "\" could be any of " + std::to_string(prefixed.size()) +
                       " files (" + numbered_names(catalog, prefixed) +
                       "): give more of the name or the number",
                   true);
}

StartChoice by_offset(const TapeCatalog& catalog, const std::string& text) {
    // "0x" alone is not taken as hex, and it then fails the decimal digit check.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) {
        return failure("--offset takes a byte offset in decimal or 0x hex, not \"" + text + "\"",
                       false);
    }
    errno = 0;
    const unsigned long long value = strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    // strtoull reports ERANGE for values past its range, before the tape's bounds are checked.
    if (errno == ERANGE) return failure("--offset " + text + " is too large", false);
    if (value < kFirstPulseOffset) {
        return failure("--offset " + text + " lies in the TAP file's 20-byte header: give 20 or more",
                       false);
    }
    // The offset must lie in [20, file size). The file found may be kNoFile when the offset falls
    // before the first pilot.
    if (value >= catalog.file_size) {
        return failure("--offset " + text + " lies past the end of the tape (" +
                           std::to_string(catalog.file_size) + " bytes)",
                       false);
    }
    StartChoice choice;
    choice.ok = true;
    choice.offset = static_cast<uint32_t>(value);
    choice.file = file_at_offset(catalog, value);
    return choice;
}

}  // namespace

StartChoice choose_start(const TapeCatalog& catalog, const std::string& from,
                         const std::string& offset, bool from_given, const std::string& index_path) {
    // An offset takes precedence when both are given.
    if (!offset.empty()) return by_offset(catalog, offset);
    if (from.empty() && !from_given) {
        StartChoice choice;
        choice.ok = true;
        // The offset keeps the struct's default of 20.
        choice.file = file_at_offset(catalog, kFirstPulseOffset);
        return choice;
    }
    // Text made only of blanks or tabs is refused, and so is an empty name when from_given is set.
    if (from.find_first_not_of(" \t") == std::string::npos) {
        return failure("--from needs a file's number or name, not an empty one", false);
    }
    if (catalog.entries.empty()) return failure("no file was found on the tape to start from", false);
    if (all_digits(from)) {
        // Digit strings too long for unsigned long come back as its maximum, which is out of
        // range; they and "0" go to the name lookup.
        const unsigned long number = strtoul(from.c_str(), nullptr, 10);
        if (number >= 1 && number <= catalog.entries.size()) {
            return at_file(catalog, static_cast<int>(number - 1));
        }
        // A name may be all digits ("1942"): look for it before giving up.
        StartChoice named = by_name(catalog, from);
        if (named.ok) return named;
        const std::string count = std::to_string(catalog.entries.size());
        if (!index_path.empty()) {
            // Numbers count the index's entries, not the files info finds.
            return failure("there is no file " + from + ": the index " + index_path + " lists " + count +
                               " (numbered from 1; --index names another, info numbers the files found)",
                           true);
        }
        return failure("there is no file " + from + ": the tape holds " + count + " (numbered from 1)", true);
    }
    return by_name(catalog, from);
}

int file_at_offset(const TapeCatalog& catalog, uint64_t offset) {
    int found = kNoFile;
    // The loop stops at the first entry past the offset, so it relies on entries in rising pilot
    // order. With pilots at 20 and 1000, offset 999 gives 0, 1000 gives 1, and 10 gives kNoFile.
    for (size_t i = 0; i < catalog.entries.size() && catalog.entries[i].pilot_offset <= offset; ++i) {
        found = static_cast<int>(i);
    }
    return found;
}

// file must be kNoFile or a valid index.
std::string file_label(const TapeCatalog& catalog, int file) {
    if (file == kNoFile) return "leader";
    const CatalogEntry& entry = catalog.entries[static_cast<size_t>(file)];
    if (!entry.name.empty()) return entry.name;
    return "unnamed block";
}

std::string numbered_label(const TapeCatalog& catalog, int file) {
    if (file == kNoFile) return "leader";
    const std::string number = std::to_string(file + 1);
    const std::string& name = catalog.entries[static_cast<size_t>(file)].name;
    return name.empty() ? "file " + number + " (unnamed)" : number + " " + name;
}
