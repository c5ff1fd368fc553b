// Whether a command may write a file: never over one of its own inputs,
// and over any other existing file only when told to (--force).
#pragma once

#include <string>
#include <vector>

// One line saying why `path` is not written ("" when it may be): it is one
// of `inputs` (the same file by any name), or it exists and `force` is
// false; then `instead`, when given, follows as the other way ("or
// --merge ... to keep its entries").
std::string output_problem(const std::string& path, const std::vector<std::string>& inputs, bool force,
                           const std::string& instead = "");
