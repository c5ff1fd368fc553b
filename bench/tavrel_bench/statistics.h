// Figures from the rounds.
#pragma once

#include <string>
#include <vector>

double median(std::vector<double> values);

std::string format_fixed(double value, int decimals);

std::string load_average();
