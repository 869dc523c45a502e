#pragma once
// Compares the lines a RecordingSvgRenderer wrote with expected lines in the same form, the
// words exactly and the numbers within a tolerance, so expectations can be written in decimal
// ("CurveTo 6.6666667 ...") instead of as the float's shortest text.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::html::test {

struct RecordedLine {
    std::string Words;           // every word that is not a number, space-separated
    std::vector<double> Numbers;
};

inline RecordedLine SplitRecordedLine(const std::string& line) {
    RecordedLine result;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        double value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error == std::errc() && end == word.data() + word.size()) {
            result.Numbers.push_back(value);
        } else {
            if (!result.Words.empty()) result.Words += ' ';
            result.Words += word;
        }
    }
    return result;
}

// Every number may differ by `tolerance` times max(1, |expected|).
inline void ExpectLinesNear(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                            double tolerance = 1e-5) {
    std::string all;
    for (const std::string& line : actual) all += "\n  " + line;
    ASSERT_EQ(actual.size(), expected.size()) << "recorded:" << all;
    for (size_t i = 0; i < actual.size(); ++i) {
        const RecordedLine got = SplitRecordedLine(actual[i]);
        const RecordedLine want = SplitRecordedLine(expected[i]);
        EXPECT_EQ(got.Words, want.Words) << "line " << i << " recorded:" << all;
        ASSERT_EQ(got.Numbers.size(), want.Numbers.size()) << "line " << i << " recorded:" << all;
        for (size_t n = 0; n < got.Numbers.size(); ++n)
            EXPECT_NEAR(got.Numbers[n], want.Numbers[n], tolerance * std::max(1.0, std::fabs(want.Numbers[n])))
                << "line " << i << " number " << n << " recorded:" << all;
    }
}

}  // namespace quenvail::html::test
