/*
 * Decides whether a command may write its output file, returning the reason as a line of text when
 * it may not.
 */
#include "output_file.h"

#include <filesystem>
#include <system_error>

std::string output_problem(const std::string& path, const std::vector<std::string>& inputs, bool force,
                           const std::string& instead) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A path that does not exist, or cannot be checked, may be written.
    if (!fs::exists(path, error)) return "";
    for (const std::string& input : inputs) {
        // This matches the same file under another name, such as "./x.tap" and "x.tap".
        if (fs::equivalent(path, input, error)) {
            return "will not write " + path + ": it is " + (input == path ? "an input" : "the input " + input) +
                   " (name another file)";
        }
    }
    if (force) return "";
    return path + " exists: --force replaces it" + (instead.empty() ? "" : ", " + instead);
}
