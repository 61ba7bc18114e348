// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis gives the same bits whatever precision the calling thread's
// x87 unit was left at: a thread made by CreateThread on Windows starts at
// 53 bits, the main thread and std::thread at 64.

#include "core/classic/numbers.h"
#include "tests/core/classic/analysestable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace korvelo {
namespace {

// Made once, at the start-up precision.
const std::vector<test::AnalysisInput>& inputs()
{
    // Built on the first call and shared from then on, so the first caller's precision decides the
    // samples.
    static const std::vector<test::AnalysisInput> made = test::analysisInputs();
    return made;
}

// Runs the analyses on the shared inputs and returns them as text, so two runs can be compared
// with one string comparison.
std::string analysesText()
{
    std::ostringstream out;
    test::printAnalyses(out, inputs());
    return out.str();
}

// Puts the thread's precision back however a test ends.
class PrecisionRestorer {
public:
    // Reads the setting when it is built, so it has to exist before a test changes anything.
    PrecisionRestorer() : m_bits(ExtendedPrecision::significandBits()) {}
    ~PrecisionRestorer() { ExtendedPrecision::setSignificandBits(m_bits); }

private:
    int m_bits;
};

class ExtendedPrecisionTest : public ::testing::TestWithParam<int> {
protected:
    // A fixture member is built before the test body and destroyed after it, also when an ASSERT
    // leaves the body early. The next test then starts at the old precision.
    PrecisionRestorer m_restore;
};

TEST_P(ExtendedPrecisionTest, HoldsSixtyFourBitsAndGivesTheCallersSettingBack)
{
    ExtendedPrecision::setSignificandBits(GetParam());
    // Makes sure that the setting took effect; otherwise the checks below could pass without
    // testing a short precision.
    ASSERT_EQ(ExtendedPrecision::significandBits(), GetParam());
    {
        const ExtendedPrecision precision;
        EXPECT_EQ(ExtendedPrecision::significandBits(), 64);
        {
            // The inner guard must give back the 64 bits it found and not the caller's setting, or
            // the rest of the outer scope would run short.
            const ExtendedPrecision nested;
            EXPECT_EQ(ExtendedPrecision::significandBits(), 64);
        }
        EXPECT_EQ(ExtendedPrecision::significandBits(), 64);
    }
    // Reached after the outer guard has ended: the caller's 24, 53 or 64 bits are back.
    EXPECT_EQ(ExtendedPrecision::significandBits(), GetParam());
}

TEST_P(ExtendedPrecisionTest, ShortPrecisionChangesAnExtendedResult)
{
    // What the guard is for: the same division, other bits.
    volatile Extended one = 1.0L;
    volatile Extended three = 3.0L;
    ExtendedPrecision::setSignificandBits(64);
    const Extended full = one / three;
    // One third never ends in binary, so 24 or 53 bits give another value than 64. The run with 64
    // is the control and must agree.
    ExtendedPrecision::setSignificandBits(GetParam());
    const Extended shortened = one / three;
    // Set back before the comparison, so that comparing and printing happen at full precision.
    ExtendedPrecision::setSignificandBits(64);
    if (GetParam() == 64)
        EXPECT_EQ(full, shortened);
    else
        EXPECT_NE(full, shortened);
}

TEST_P(ExtendedPrecisionTest, AnalysesStartedAtAnyPrecisionGiveTheSameBits)
{
    ExtendedPrecision::setSignificandBits(64);
    // Called for its effect: the inputs are made now, at 64 bits. Made later at a short precision,
    // they could differ themselves and hide what the analysis does.
    inputs();
    const std::string expected = analysesText();
    ExtendedPrecision::setSignificandBits(GetParam());
    const std::string got = analysesText();
    // Read straight after the analyses and before the reset below, since it checks that they left
    // the thread's setting as it was.
    EXPECT_EQ(ExtendedPrecision::significandBits(), GetParam()) << "the caller's setting stays";
    ExtendedPrecision::setSignificandBits(64);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Bits, ExtendedPrecisionTest, ::testing::Values(24, 53, 64));

TEST(ExtendedPrecisionThreads, StdThreadGivesTheMainThreadsBits)
{
    const std::string expected = analysesText();
    std::string got;
    std::thread worker([&got] { got = analysesText(); });
    // Besides ending the thread, join makes its write to got visible here, so the string needs no
    // lock.
    worker.join();
    EXPECT_EQ(got, expected);
}

#ifdef _WIN32
// Carries the results out of the thread, whose own return value is just a number.
struct ThreadRun {
    int startBits = 0;
    std::string text;
};

DWORD WINAPI analyseOnThread(LPVOID parameter)
{
    auto* run = static_cast<ThreadRun*>(parameter);
    // Read before the analyses, to record what the thread was started with; the value is reported
    // but not checked.
    run->startBits = ExtendedPrecision::significandBits();
    run->text = analysesText();
    return 0;
}

TEST(ExtendedPrecisionThreads, CreateThreadGivesTheMainThreadsBits)
{
    const std::string expected = analysesText();
    ThreadRun run;
    HANDLE thread = CreateThread(nullptr, 0, analyseOnThread, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Waits at most 120000 ms, which is two minutes. The results are read after the thread has
    // ended.
    ASSERT_EQ(WaitForSingleObject(thread, 120000), WAIT_OBJECT_0);
    CloseHandle(thread);
    ::testing::Test::RecordProperty("CreateThreadStartBits", run.startBits);
    EXPECT_EQ(run.text, expected) << "the thread started at " << run.startBits << " bits";
}
#endif

} // namespace
} // namespace korvelo
