// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A table of analyses for comparing builds: a decaying plucked tone at, below
// and above every reference of every tuning, measured as the tuner measures
// a recorded block (level, transform, centroid, ratio, needle), and the
// transform's twiddle angles. Each value is printed as its bits, so two
// builds agree exactly when their tables are the same text.

#include <ostream>
#include <vector>

namespace korvelo::test {

// One row's recorded block: a pluck C cents off string S of tuning T.
struct AnalysisInput {
    int tuning;
    int string;
    int cents;
    std::vector<float> block;  // 2048 samples on the tuner's 0..65535 scale
};
// Every row's block. Made with the library's double functions, whose bits may
// depend on the thread's x87 precision where they use that unit: make them
// at the start-up setting and analyse them at any.
std::vector<AnalysisInput> analysisInputs();

// Lines "analysis T S C ..." for tuning T, string S, detune C cents.
void printAnalyses(std::ostream& out, const std::vector<AnalysisInput>& inputs);

// Lines "angle K raw-cos raw-sin single-cos single-sin" for the 4096 angles
// k * pi/4096 of the transform: the Extended values of the library's cosine
// and sine and the singles the transform stores.
void printTwiddleAngles(std::ostream& out);

// The pluck of one table row, on the tuner's 0..65535 scale.
void fillPluck(float* block, int count, double hertz);

} // namespace korvelo::test
