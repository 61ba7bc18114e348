// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows stage view's settings file and words: what a file edited by
// hand gives (each value checked and bounded as the Linux view checks it),
// what is written reads back, and the German taken from the Linux view's
// translation file.

#include "win32/stage/stageini.h"
#include "win32/stage/translation.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace korvelo::win32 {
namespace {

// A settings file of its own in the temporary folder, removed afterwards.
class IniFile {
public:
    // The file is complete on disk when the constructor returns, so a StageIni can be opened on
    // path() straight away.
    explicit IniFile(const std::string& text)
    {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        // The counter separates files made within one process and the process id separates test
        // runs going on at the same time, so no test reads or deletes another's file.
        static int counter = 0;
        m_path = std::wstring(folder) + L"korvelo-stage-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter) + L".ini";
        // The stream is a temporary, so it is flushed and closed at the end of this statement.
        // Binary mode keeps each "\n" as written instead of turning it into a carriage return and
        // line feed.
        std::ofstream(m_path.c_str(), std::ios::binary) << text;
    }
    ~IniFile() { DeleteFileW(m_path.c_str()); }
    // A copy would share the path, and the first of the two destroyed would delete the file under
    // the other.
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path;
};

// The count line and the entries are given separately so that a row can make them disagree:
// ownTunings(5, 2) says size=5 but writes only entries 1 and 2. Entries are numbered from 1.
std::string ownTunings(int claimed, int written)
{
    std::string text = "ownTunings\\size=" + std::to_string(claimed) + "\n";
    for (int i = 1; i <= written; ++i)
        text += "ownTunings\\" + std::to_string(i) + "\\name=T" + std::to_string(i) + "\nownTunings\\" +
                std::to_string(i) + "\\notes=E2 A2\n";
    return text;
}

TEST(StageIni, AFileEditedByHandIsReadAsTheLinuxViewReadsIt)
{
    struct Row {
        const char* name;
        std::string stage;  // the [stage] section's lines
        std::string mode, instrument;
        // The reference is a whole number of tenths, so 4420 means 442.0, and "440.0" is refused
        // for its point. The string counts from 0, with -1 for none fixed.
        int reference, string;
        bool mute;
        std::size_t ownTunings;
    };
    const std::string longName(41, 'x');
    // A value out of range falls back to its default and is not moved to the nearest bound: 4149
    // gives 4400, not 4150. Own tunings are judged one by one, so in the last row the good first
    // entry stays while the three after it are dropped. In the "lots" row, substr cuts the size
    // line off ownTunings(1, 1), leaving a well-formed entry 1 that still must not be read without
    // a usable count.
    const std::vector<Row> rows = {
        {"none", "", "tuning", "guitar", 4400, -1, false, 0},
        {"all kept", "mode=chromatic\ninstrument=bass5\nreference=4420\nstring=3\nmute=true\n", "chromatic", "bass5",
         4420, 3, true, 0},
        {"the own tunings' id", "instrument=own\n", "tuning", "own", 4400, -1, false, 0},
        {"unknown words", "mode=strobe\ninstrument=banjo\nmute=perhaps\n", "tuning", "guitar", 4400, -1, false, 0},
        {"reference below", "reference=4149\n", "tuning", "guitar", 4400, -1, false, 0},
        {"reference above", "reference=4661\n", "tuning", "guitar", 4400, -1, false, 0},
        {"reference the edges", "reference=4150\n", "tuning", "guitar", 4150, -1, false, 0},
        {"reference not a number", "reference=440.0\n", "tuning", "guitar", 4400, -1, false, 0},
        {"string past the most strings", "string=12\n", "tuning", "guitar", 4400, -1, false, 0},
        {"string below", "string=-2\n", "tuning", "guitar", 4400, -1, false, 0},
        {"own tunings", ownTunings(3, 3), "tuning", "guitar", 4400, -1, false, 3},
        {"a count beyond what is written", ownTunings(5, 2), "tuning", "guitar", 4400, -1, false, 2},
        {"a count past the bound", ownTunings(100000, 201), "tuning", "guitar", 4400, -1, false, 200},
        {"a count not a number", "ownTunings\\size=lots\n" + ownTunings(1, 1).substr(ownTunings(1, 1).find('\n') + 1),
         "tuning", "guitar", 4400, -1, false, 0},
        {"spoilt ones left out",
         "ownTunings\\size=4\nownTunings\\1\\name=Good\nownTunings\\1\\notes=D2 A2 D3\n"
         "ownTunings\\2\\name=" + longName + "\nownTunings\\2\\notes=E2\n"
         "ownTunings\\3\\name=Thirteen\nownTunings\\3\\notes=E2 E2 E2 E2 E2 E2 E2 E2 E2 E2 E2 E2 E2\n"
         "ownTunings\\4\\name=Bad note\nownTunings\\4\\notes=E2 X9\n",
         "tuning", "guitar", 4400, -1, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a new file, so a key left out of its lines is really absent and must come
        // out as the default.
        IniFile file("[stage]\n" + r.stage);
        const StageIni ini(file.path());
        EXPECT_EQ(ini.mode(), r.mode);
        EXPECT_EQ(ini.instrument(), r.instrument);
        EXPECT_EQ(ini.referenceTenths(), r.reference);
        EXPECT_EQ(ini.string(), r.string);
        EXPECT_EQ(ini.mute(), r.mute);
        EXPECT_EQ(ini.ownTunings().size(), r.ownTunings);
    }
}

TEST(StageIni, WhatIsWrittenReadsBackUnderTheLinuxKeys)
{
    IniFile file("");
    {
        // The inner scope ends this object before the file is read again, so the checks below see
        // what reached the disk and not values held in memory.
        StageIni ini(file.path());
        ini.setMode("chromatic");
        ini.setInstrument("ukulele");
        ini.setTuning("Low G");
        ini.setReferenceTenths(4415);
        ini.setMute(true);
        ini.setLargeText(true);
        ini.setInput("Line In (USB)");
        ini.setString(2);
        ASSERT_TRUE(ini.setOwnTunings({{"Open D", {38, 45, 50, 54, 57, 62}}, {"Two", {40, 45}}, {"Three", {40}}}));
        // Fewer afterwards: the third goes from the file.
        ASSERT_TRUE(ini.setOwnTunings({{"Open D", {38, 45, 50, 54, 57, 62}}, {"Two", {40, 45}}}));
        // One more than the 200 that reading keeps is refused as a whole. The two tunings set just
        // before must survive the refusal, which the size check on the read-back confirms.
        EXPECT_FALSE(ini.setOwnTunings(std::vector<stage::Tuning>(201, stage::Tuning{"x", {40}})));
    }
    const StageIni back(file.path());
    EXPECT_EQ(back.mode(), "chromatic");
    EXPECT_EQ(back.instrument(), "ukulele");
    EXPECT_EQ(back.tuning(), "Low G");
    EXPECT_EQ(back.referenceTenths(), 4415);
    EXPECT_TRUE(back.mute());
    EXPECT_TRUE(back.largeText());
    EXPECT_EQ(back.input(), "Line In (USB)");
    EXPECT_EQ(back.string(), 2);
    ASSERT_EQ(back.ownTunings().size(), 2u);
    EXPECT_EQ(back.ownTunings()[0].name, "Open D");
    // Notes are numbers in memory and names in the file: 38 is written as D2, 54 as F#3 and 62 as
    // D4, the same six notes looked for in the text below.
    EXPECT_EQ(back.ownTunings()[0].notes, (std::vector<int>{38, 45, 50, 54, 57, 62}));

    // The file itself, as the Linux view's settings keep them.
    std::ifstream in(file.path().c_str());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {"[stage]", "mode=chromatic", "reference=4415", "mute=true", "ownTunings\\size=2",
                             "ownTunings\\1\\name=Open D", "ownTunings\\1\\notes=D2 A2 D3 F#3 A3 D4",
                             "ownTunings\\2\\notes=E2 A2"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " is not in:\n" << text;
    // Reading back cannot show a leftover third entry, because the count of 2 would hide it. Only
    // the raw text tells whether it was removed.
    EXPECT_EQ(text.find("ownTunings\\3\\"), std::string::npos) << text;
}

TEST(StageWords, TheGermanComesFromTheTranslationFile)
{
    // The translation file's own words for these.
    EXPECT_EQ(germanOf("in tune"), "gestimmt");
    EXPECT_EQ(germanOf("%1 cents flat"), "%1 Cent zu tief");
    // Only the presence of a translation is checked here, so its wording can change without
    // failing the test.
    EXPECT_EQ(germanOf("Mute &speakers while tuning").empty(), false);
    EXPECT_EQ(germanOf("no such text in the file"), "");
    struct Row {
        std::string text, value, expected;
    };
    // One call fills a single marker number wherever it occurs: "%2 and %1 and %1" has both %1
    // replaced and keeps %2. A text with two markers therefore needs two calls, the first value
    // going to %1.
    const std::vector<Row> rows = {
        {"%1 c", "+3.4", "+3.4 c"},
        {"%1: %2", "String 2 (A2)", "String 2 (A2): %2"},  // one marker at a time, the lowest first
        {"%2 and %1 and %1", "x", "%2 and x and x"},
        {"no marker", "x", "no marker"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(arg(r.text, r.value), r.expected) << r.text;
}

} // namespace
} // namespace korvelo::win32
