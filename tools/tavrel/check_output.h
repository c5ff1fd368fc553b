// The forms `tavrel check` prints its results in: a line per tape for
// people, JSON or CSV for scripts, and the summary.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tape_checkup.h"

// "damaged           PATH: reason; reason", the verdict in a column of its own;
// a good tape's line says how many files and how much tape time.
std::string check_text_line(const TapeCheckup& checkup);

// One JSON object on one line: path, verdict, reasons, then the fields
// `tavrel info --json` gives (for a tape that could be read).
std::string check_json_line(const TapeCheckup& checkup);

// A CSV header and one row per tape (RFC 4180: quoted where it must be).
std::string check_csv_header();
std::string check_csv_row(const TapeCheckup& checkup);

// How many tapes got each verdict.
struct CheckTally {
    std::array<uint64_t, 6> by_verdict{};
    uint64_t tapes = 0;
    void add(Verdict verdict);
};

// "12 tapes: 9 good, 2 damaged, 1 not a tape".
std::string check_summary(const CheckTally& tally);
