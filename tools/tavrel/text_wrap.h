// Lines for people broken at word boundaries to the width they are read at,
// so that nothing is cut and no word is split.
#pragma once

#include <cstddef>
#include <string>

// `text` broken at blanks into lines of at most `width` characters (UTF-8
// counted as characters); every line after the first starts with `indent`,
// which counts in the width. A word longer than the room stands whole on a
// line of its own. Every line ends in '\n'; the text's own '\n' are kept.
std::string wrap_text(const std::string& text, size_t width, const std::string& indent = "");

// The width lines are wrapped to: the terminal's when standard output is
// one, 80 otherwise.
size_t output_width();

// Characters `text` shows as: UTF-8 counted per character.
size_t shown_width(const std::string& text);
