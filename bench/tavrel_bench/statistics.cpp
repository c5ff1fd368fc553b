/*
 * Small figures for the reports: the median of a copy of the samples, a number printed with fixed
 * decimals, and the first three load averages read from /proc/loadavg.
 */
#include "tavrel_bench/statistics.h"

#include <algorithm>
#include <cstdio>

#include "tavrel_bench/playback.h"

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    // For {3, 1, 2} the sorted middle is 2; for {4, 1, 3, 2} it is (2 + 3) / 2 = 2.5.
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string format_fixed(double value, int decimals) {
    char text[32];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string load_average() {
    std::string text = read_file("/proc/loadavg");
    // The nested finds locate the third space, so "0.52 0.58 0.59 1/234 5678" gives "0.52 0.58
    // 0.59"; with fewer spaces the whole text is returned.
    const size_t cut = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
    return cut == std::string::npos ? text : text.substr(0, cut);
}
