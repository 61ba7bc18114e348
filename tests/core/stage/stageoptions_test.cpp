// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's command-line settings as both programs check them: the
// whole message for each refusal (the words the user reads on either
// system), and what an accepted line chooses.

#include "core/stage/stageoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvelo::stage {
namespace {

// Two options change sides with --stage: a reference passes only with it, precise only without it,
// so each stands in the table both ways.
TEST(StageOptionsCheck, EachRefusalNamesItsOption)
{
    struct Row {
        StageOptions options;
        std::string problem;  // the whole message; empty: accepted
    };
    // Takes its options by value, so staged(reference) leaves the plain reference as it was for
    // the row that expects a refusal.
    const auto staged = [](StageOptions o) {
        o.stage = true;
        return o;
    };
    StageOptions reference;
    reference.reference = "442";
    StageOptions tuningAlone;
    tuningAlone.tuning = "Normal";
    StageOptions precise;
    precise.precise = true;
    StageOptions bad470;
    bad470.reference = "470";
    StageOptions strobe;
    strobe.mode = "strobe";
    // A mode given as an empty string is not the same as no mode: staged({}) is accepted, while
    // this one is refused with '' in the message.
    StageOptions emptyMode;
    emptyMode.mode = "";
    StageOptions banjo;
    banjo.instrument = "banjo";
    // No instrument is set here, yet the refusal speaks of guitar: a tuning given alone is looked
    // up among the guitar's.
    StageOptions openG;
    openG.tuning = "Open G";
    StageOptions uke;
    uke.instrument = "ukulele";
    uke.tuning = "Normal";
    StageOptions bass;
    bass.instrument = "bass5";
    bass.tuning = "Standard";
    StageOptions own;
    own.instrument = "own";
    own.tuning = "Mine";
    const std::vector<Row> rows = {
        {staged({}), ""},
        {{}, ""},
        {precise, ""},  // the classic window's
        {staged(reference), ""},
        {staged(bass), ""},
        {staged(own), ""},  // checked against the kept ones when they are read
        {reference, "--reference is a setting of the stage view: give --stage with it"},
        {tuningAlone, "--tuning is a setting of the stage view: give --stage with it"},
        {staged(precise), "--precise is for the classic window; the stage view always reads precisely"},
        {staged(bad470), "--reference: '470' is out of range: the reference A4 goes from 415 to 466 Hz"},
        {staged(strobe), "--mode: 'strobe' is not chromatic, tuning or strum"},
        {staged(emptyMode), "--mode: '' is not chromatic, tuning or strum"},
        {staged(banjo), "--instrument: 'banjo' is not one of guitar, guitar7, bass4, bass5, ukulele, own"},
        {staged(openG), "--tuning: guitar has no tuning 'Open G' (it has: Normal, "},
        {staged(uke), "--tuning: ukulele has no tuning 'Normal' (it has: Standard, Low G)"},
    };
    for (const Row& r : rows) {
        const std::string problem = stageOptionsProblem(r.options);
        SCOPED_TRACE(problem);
        // An expected text that ends in a space is compared only with the start of the message.
        // Emptiness is tested first because back() needs a character, and because an empty prefix
        // would match whatever refusal came.
        if (r.problem.empty() || r.problem.back() != ' ')
            EXPECT_EQ(problem, r.problem);
        else  // the guitar's list is long: its start
            EXPECT_EQ(problem.substr(0, r.problem.size()), r.problem);
    }
}

TEST(StageOptionsCheck, AnOwnTuningMustBeAmongTheKept)
{
    const std::vector<Tuning> none;
    const std::vector<Tuning> two = {{"Open D", {38, 45, 50, 54, 57, 62}}, {"Mine", {40, 45}}};
    EXPECT_EQ(ownTuningProblem(two, "Mine"), "");
    // Names are matched with case, so 'mine' does not find Mine; the refusal lists the kept names
    // in their order.
    EXPECT_EQ(ownTuningProblem(two, "mine"), "--tuning: own has no tuning 'mine' (it has: Open D, Mine)");
    EXPECT_EQ(ownTuningProblem(none, "Mine"),
              "--tuning: own has no tuning 'Mine' (it has none yet: the stage view's New tuning makes one)");
}

TEST(StageOptionsCheck, TheChoiceOfAnAcceptedLine)
{
    StageOptions o;
    o.stage = true;
    // With only the stage asked for, both stay empty instead of taking a default, so a setting not
    // given can be told from one given.
    EXPECT_FALSE(stageChoiceFrom(o).referenceTenths);
    EXPECT_FALSE(stageChoiceFrom(o).mode);
    o.reference = "442";
    o.mode = "chromatic";
    o.instrument = "bass4";
    o.tuning = "Standard";
    const StageChoice c = stageChoiceFrom(o);
    // Tenths of a hertz: 442 becomes 442 x 10 = 4420.
    EXPECT_EQ(c.referenceTenths, 4420);
    EXPECT_EQ(c.mode, Mode::Chromatic);
    EXPECT_EQ(c.instrument, "bass4");
    EXPECT_EQ(c.tuning, "Standard");
}

} // namespace
} // namespace korvelo::stage
