// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the analyser prints a reading.

#include "analysis.h"

#include <string>

namespace korvelo {

// withString: a last column `string`, the string picked for each block.
std::string tsvHeader(bool withString = false);

// start is the first column as it stands: a sample index, or seconds.
std::string tsvRow(const std::string& start, const BlockReading& reading, bool withString = false);

// A file name as one field of a line: backslash, tab, newline and every
// other control character written as a C escape ("\\", "\t", "\n", "\r",
// "\x1b"), so no name can end a field or a line, or forge one.
std::string escapedName(const std::string& name);

// The note name of the string a reading was made against.
std::string noteOf(std::int32_t tuning, const BlockReading& reading);

// One line for a person: time, frequency, note, cents and a text needle.
std::string readableLine(double seconds, const std::string& note, const BlockReading& reading);

// --stage: time_s note cents freq_hz string state apart: the note the view
// names, the cents against the string read against (or the note), the
// state "shown" (a live reading), "held" (the last note's, dimmed) or
// "none" (dashes), the string 1-based, and a semitone or more from the
// string the view's words for how far ("5 semitones below A2"); "-" where
// the view shows nothing.
std::string stageTsvHeader();
std::string stageTsvRow(double seconds, const stage::StageModel& model);
std::string stageLine(double seconds, const stage::StageModel& model);

// 1200 log2(ratio); the sign tells sharp (+) from flat (-).
double centsOf(Extended ratio);

// "%.Ng" / "%.Nf" without a "-0" for values that round to zero.
std::string significant(double value, int digits);
std::string fixed(double value, int decimals);

} // namespace korvelo
