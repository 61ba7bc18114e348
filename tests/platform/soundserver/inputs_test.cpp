// SPDX-License-Identifier: GPL-3.0-or-later
// The input chooser's list: sources that the sound server describes alike
// are told apart by their device, the others keep their words.

#include "platform/soundserver/inputs.h"

#include <gtest/gtest.h>

namespace korvelo {
namespace {

// Checks that tellInputsApart adds the device in brackets to a description that occurs more than
// once in a list and leaves the others as they were. A row holds a list and the descriptions
// expected afterwards, in the same order. The test works on a copy, since the call changes its
// argument in place, and compares the result with both the expected words and the untouched list
// in the row.
struct ApartRow {
    const char* name;
    std::vector<InputSource> given;
    std::vector<std::string> shown;
};

void PrintTo(const ApartRow& row, std::ostream* os) { *os << row.name; }

class InputsApartRows : public ::testing::TestWithParam<ApartRow> {};

TEST_P(InputsApartRows, SameWordsGetTheirDevice)
{
    std::vector<InputSource> sources = GetParam().given;
    tellInputsApart(sources);
    // A wrong length ends the test here, because the loop below indexes the row's lists by the
    // size of sources.
    ASSERT_EQ(sources.size(), GetParam().shown.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(sources[i].description, GetParam().shown[i]) << "source " << i;
        EXPECT_EQ(sources[i].device, GetParam().given[i].device) << "the device is the choice; it stays";
    }
}

// Equal entries need not be neighbours: in ThreeAlikeOneApart, USB Audio stands at 0, 2 and 3, and
// even the first of them gets its device, while Line In at 1 stays bare.
INSTANTIATE_TEST_SUITE_P(
    Lists, InputsApartRows,
    ::testing::Values(
        ApartRow{"AllDifferent",
                 {{"default", "Default input"}, {"pulse:mic", "Built-in Audio Analog Stereo"},
                  {"pulse:out.monitor", "Monitor of Built-in Audio"}},
                 {"Default input", "Built-in Audio Analog Stereo", "Monitor of Built-in Audio"}},
        ApartRow{"TwoMonitorsAlike",
                 {{"default", "Default input"}, {"pulse:a.monitor", "Monitor of Null Output"},
                  {"pulse:b.monitor", "Monitor of Null Output"}},
                 {"Default input", "Monitor of Null Output (pulse:a.monitor)",
                  "Monitor of Null Output (pulse:b.monitor)"}},
        ApartRow{"ThreeAlikeOneApart",
                 {{"pulse:x", "USB Audio"}, {"pulse:y", "Line In"}, {"pulse:z", "USB Audio"},
                  {"pulse:w", "USB Audio"}},
                 {"USB Audio (pulse:x)", "Line In", "USB Audio (pulse:z)", "USB Audio (pulse:w)"}},
        ApartRow{"Empty", {}, {}}),
    [](const ::testing::TestParamInfo<ApartRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace korvelo
