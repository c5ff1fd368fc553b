// tavrel check PATH...: a verdict for every tape under the paths.
#pragma once

#include <string>
#include <vector>

enum class CheckForm { kText, kJson, kCsv };

struct CheckRequest {
    std::vector<std::string> paths;  // files and folders, as typed
    unsigned jobs = 0;               // threads; 0: one per hardware thread
    CheckForm form = CheckForm::kText;
    std::string html_path;           // also write the report page here (empty: none)
};

unsigned default_check_jobs();

// The exit status: 0 when every tape is good, else the worst verdict's
// (verdict_exit_status); 1 when the report page cannot be written.
int run_check(const CheckRequest& request);
