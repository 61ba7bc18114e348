// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-analyze --live against the real sound server: a plucked string
// played into the server's test sink reaches the analyser through ALSA.

#include "tests/support/process.h"
#include "tests/support/toneplayer.h"
#include "testfiles.h"
#include "tooloutput.h"
#include "tests/support/realparts.h"
#include "core/classic/tunings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace korvelo {
namespace {

using test::Process;
using test::runProcess;
using test::TempDir;

// Plays a synthesised string into the test sink and checks that the analyser, capturing live,
// reads back the detuning that was put in. Each case runs three programs in order: the generator
// writes a WAV file, a player starts on it in the background, and the analyser listens for a fixed
// time while the player is still going. The analyser's tab-separated rows are then counted as
// readings and as readings close to the asked cents.
const std::string Analyze = KORVELO_ANALYZE_PATH;
const std::string Pluck = KORVELO_PLUCK_PATH;


struct StringCase {
    std::int32_t string;
    double detuneCents;
    friend void PrintTo(const StringCase& c, std::ostream* os)
    {
        *os << "string " << c.string << ", " << c.detuneCents << " cents";
    }
};

class AnalyzeLiveReal : public ::testing::TestWithParam<StringCase> {};

TEST_P(AnalyzeLiveReal, PluckPlayedIntoTheServerIsRead)
{
    KORVELO_NEEDS_REAL_AUDIO();
    const char* sink = std::getenv("KORVELO_TEST_PLAY_SINK");
    // Stops here when the variable is unset, since getenv then gives null and playFile needs a
    // sink name.
    ASSERT_NE(sink, nullptr) << "the sound server's environment names no test sink";

    const auto& c = GetParam();
    TempDir dir;
    const auto path = dir.file("pluck.wav");
    // 1200 cents make an octave: -15 cents multiplies the string's frequency by 2^(-15/1200),
    // about 0.9914.
    const double freq = TuningFreqs(1, c.string) * std::exp2(c.detuneCents / 1200.0);
    const auto made = runProcess(Pluck, {"--freq", std::to_string(freq), "--seconds", "1.2",
                                         "--plucks", "8", "--gap", "0.2", path});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    // Started before the analyser and longer than its 5 seconds: 8 plucks of 1.2 s with 7 gaps of
    // 0.2 s last 11 s.
    Process player = test::playFile(path, sink);
    const auto run = runProcess(Analyze, {"--live", "--tsv", "--seconds", "5", "--string",
                                          std::to_string(c.string)},
                                30.0);
    player.stop();
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto rows = test::lines(run.out);
    ASSERT_FALSE(rows.empty()) << run.err;
    EXPECT_EQ(rows[0], test::AnalyzeTsvHeader);
    int readings = 0;
    int onPitch = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto cols = test::split(rows[i], '\t');
        ASSERT_EQ(cols.size(), 6u) << rows[i];
        ++readings;
        // A "-" stands where a row has no number; testing it first keeps std::stod from throwing
        // on it.
        if (cols[4] != "-" && std::abs(std::stod(cols[4]) - c.detuneCents) < 3.0)
            ++onPitch;
    }
    EXPECT_GE(readings, 1) << run.out << run.err;
    // The first reading may catch the start or the end of a pluck; most are on pitch.
    EXPECT_GE(onPitch * 2, readings) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Strings, AnalyzeLiveReal,
                         ::testing::Values(StringCase{2, 0.0}, StringCase{1, -15.0},
                                           StringCase{6, 10.0}),
                         [](const auto& testInfo) {
                             // gtest takes only letters, digits and underscores in a name, so the
                             // sign becomes a word: -15.0 for string 1 gives String1Minus15Cents.
                             const auto cents = static_cast<int>(testInfo.param.detuneCents);
                             return "String" + std::to_string(testInfo.param.string)
                                    + (cents < 0 ? "Minus" : "Plus") + std::to_string(std::abs(cents))
                                    + "Cents";
                         });

} // namespace
} // namespace korvelo
