// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's command line: its options, what they select, and the
// combinations it refuses.

#include <QCommandLineParser>
#include <QString>

namespace korvelo {

struct ProgramOptions {
    QString device;
    QString input;
    QString backend;       // wave input, chosen by tests: "fake"
    QString mixerBackend;  // likewise
    bool precise = false;  // the needle from the precise reading
    bool stage = false;    // the stage view instead of the classic window
    // The stage view's settings for this run; empty: the kept ones.
    QString reference;
    QString mode;
    QString instrument;
    QString tuning;
};

void describeProgramOptions(QCommandLineParser& parser);

// After the parser has accepted the words: why they cannot be run (one line
// naming the argument), or an empty text when they can.
QString programOptionsProblem(const QCommandLineParser& parser);

// The options with their defaults from the environment filled in.
ProgramOptions programOptionsFrom(const QCommandLineParser& parser);

}  // namespace korvelo
