#pragma once
// Every bench program prints rows of one Markdown table: figure, value, note. script/bench
// prints the header once and the rows of each program under it.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline void Row(const std::string& figure, const std::string& value, const std::string& note = "") {
    std::printf("| %s | %s | %s |\n", figure.c_str(), value.c_str(), note.c_str());
    std::fflush(stdout);
}

// The middle value (the upper of the two middle ones of an even count).
inline double Median(std::vector<double> values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

inline std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace bench
