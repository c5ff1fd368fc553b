// A picture of one tape, in inline SVG: its timeline (files as coloured
// stretches by family, blocks, damaged ones marked, silences, a time
// axis) and its pulse-width histogram (where each family's widths lie).
#pragma once

#include <string>

#include "tape_checkup.h"
#include "tape_pulses.h"

// Text made safe inside HTML, attributes included.
std::string html_escaped(const std::string& text);

// A family's colour, the same on every picture ("#rrggbb"); pulses outside
// every block (TapePulses::kNoFamily) are grey.
std::string family_colour(int family);

std::string timeline_svg(const TapeCheckup& checkup, const TapePulses& pulses);
std::string histogram_svg(const TapePulses& pulses);

// The tape's part of the report page: its path, verdict and reasons, both
// pictures and their legend. `number` (from 1) ties it to its table row.
// Reads the tape's pulses once more when it was catalogued.
std::string tape_section_html(const TapeCheckup& checkup, size_t number);
