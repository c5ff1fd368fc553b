// The report page of `tavrel check --html` and `tavrel info --html`: one
// self-contained file (no network, nothing beside it), a sortable table of
// the tapes and a picture of each.
#pragma once

#include <cstdio>
#include <string>

#include "tape_checkup.h"

// The page is written as the tapes come: each tape's part goes to the file
// at once, only its table row (a line) is kept until the end, so memory
// stays flat over any collection.
class ReportPage {
public:
    ReportPage() = default;
    ~ReportPage();
    ReportPage(const ReportPage&) = delete;
    ReportPage& operator=(const ReportPage&) = delete;

    // False after one line on standard error when the file cannot be made.
    bool open(const std::string& path);
    bool is_open() const { return file_ != nullptr; }
    // The tape's part, given by tape_section_html() (drawn on any thread).
    void add(const TapeCheckup& checkup, const std::string& section);
    // The table and the script; false after one line when the file could
    // not be written whole.
    bool finish();

private:
    FILE* file_ = nullptr;
    std::string path_;
    std::string rows_;
    size_t count_ = 0;
};
