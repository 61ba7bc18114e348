// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's command line: what it accepts and the message for what
// it refuses, naming the option.

#include "app/options.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

namespace korvelo {
namespace {

// The problem with a command line, or empty when it runs.
QString problemWith(const QStringList& words)
{
    QCommandLineParser parser;
    describeProgramOptions(parser);
    if (!parser.parse(QStringList{QStringLiteral("korvelo")} + words))
        return parser.errorText();
    return programOptionsProblem(parser);
}

TEST(StageOptions, AcceptedAndRefused)
{
    struct Row {
        QStringList words;
        QString problem;  // a part of the message; empty: accepted
    };
    const std::vector<Row> rows = {
        {{"--stage"}, ""},
        {{"--stage", "--reference", "442"}, ""},
        {{"--stage", "--reference", "440.5", "--mode", "chromatic"}, ""},
        {{"--stage", "--mode", "strum"}, ""},
        {{"--stage", "--instrument", "bass5", "--tuning", "Standard"}, ""},
        {{"--stage", "--tuning", "Dropped D"}, ""},                  // the guitar's
        {{"--stage", "--instrument", "own", "--tuning", "Mine"}, ""},  // checked against the kept list later
        {{"--reference", "442"}, "--reference is a setting of the stage view"},
        {{"--mode", "tuning"}, "--mode is a setting of the stage view"},
        {{"--stage", "--reference", "470"}, "--reference: '470' is out of range: the reference A4 goes from 415 to 466 Hz"},
        {{"--stage", "--reference", "440,5"}, "--reference: '440,5' is not a frequency"},
        {{"--stage", "--mode", "strobe"}, "--mode: 'strobe' is not chromatic, tuning or strum"},
        {{"--stage", "--instrument", "banjo"}, "--instrument: 'banjo' is not one of"},
        {{"--stage", "--tuning", "Open G"}, "--tuning: guitar has no tuning 'Open G' (it has: Normal, "},
        {{"--stage", "--instrument", "ukulele", "--tuning", "Normal"}, "--tuning: ukulele has no tuning 'Normal' (it has: Standard, Low G)"},
        {{"--stage", "--precise"}, "--precise is for the classic window"},
    };
    for (const Row& r : rows) {
        const QString problem = problemWith(r.words);
        SCOPED_TRACE(r.words.join(' ').toStdString() + " -> " + problem.toStdString());
        if (r.problem.isEmpty())
            EXPECT_TRUE(problem.isEmpty());
        else
            EXPECT_TRUE(problem.contains(r.problem));
    }
}

} // namespace
} // namespace korvelo
