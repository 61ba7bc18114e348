// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view as a player sees it: `korvelo --stage` on the test display
// and sound server, a tone or a pluck played into the test sink, and the
// window read back by OCR (a screenshot, scaled, read by tesseract). The
// note is the large text that reads as a note. Each row starts the program
// once and waits on what the window shows, with a bound.

#include "tests/e2e/harness/needservices.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tests/support/toneplayer.h"
#include "tests/support/wavwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace korvelo::e2e {
namespace {

const std::string ProgramPath = KORVELO_PROGRAM;
const std::string PluckPath = KORVELO_PLUCK;

struct Word {
    std::string text;
    int height = 0;
    bool note = false;  // the tallest line of a pass, joined
    int left = 0;
    int top = 0;
};

// What tesseract reads in a screenshot scaled by up/down: the small text
// needs 3/1, the note's glyphs (up to a third of the window's height) are
// read best at half their size. Heights are the screen's pixels.
std::vector<Word> readWordsAt(const Screenshot& shot, const TempDir& dir, int up, int down)
{
    const Rect& a = shot.area();
    const int width = a.width * up / down;
    const int height = a.height * up / down;
    const std::string ppm = dir.file("shot" + std::to_string(up) + "-" + std::to_string(down) + ".ppm");
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        std::string line(static_cast<std::size_t>(width * 3), '\0');
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Nearest when scaling up, the mean of the block when down.
                int r = 0, g = 0, b = 0, n = 0;
                for (int dy = 0; dy < std::max(1, down / up); ++dy)
                    for (int dx = 0; dx < std::max(1, down / up); ++dx) {
                        const Rgb c = shot.at({a.x + std::min(a.width - 1, x * down / up + dx),
                                               a.y + std::min(a.height - 1, y * down / up + dy)});
                        r += c.r;
                        g += c.g;
                        b += c.b;
                        ++n;
                    }
                // Black on white, the dimmed held reading and coloured texts
                // too (the window is near white).
                const int grey = (r * 3 + g * 6 + b) / (10 * n);
                const char ink = static_cast<char>(grey < 215 ? 0 : 255);
                const auto i = static_cast<std::size_t>(x * 3);
                line[i] = line[i + 1] = line[i + 2] = ink;
            }
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
    }
    const CommandResult r = run({"tesseract", ppm, "stdout", "--psm", "11", "tsv"}, {}, 30s);
    std::vector<Word> words;
    if (!r.ok())
        return words;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        // level page block par line word left top width height conf text
        std::vector<std::string> cells;
        std::istringstream cellStream(line);
        for (std::string cell; std::getline(cellStream, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() < 12 || cells[0] != "5" || cells[11].empty())
            continue;
        words.push_back({cells[11], std::atoi(cells[9].c_str()) * down / up, false,
                         std::atoi(cells[6].c_str()) * down / up, std::atoi(cells[7].c_str()) * down / up});
    }
    return words;
}

// The note's least height on the screen: the note of a window of 400 x 300
// is about 48 px tall, the cards' and the controls' text at most 20 px.
constexpr int NoteHeight = 40;

bool looksLikeNote(const std::string& text)
{
    static const std::regex note("^[A-H](#|b)?-?[0-9]$");
    return std::regex_match(text, note);
}

// The lines of large words that read as a note, left to right, joined (a
// large "A2" may come as "A" and "2"); a misread line ("A?") is none.
std::vector<Word> noteLines(const std::vector<Word>& words)
{
    std::vector<Word> notes;
    for (const Word& seed : words) {
        if (seed.height < NoteHeight)
            continue;
        std::vector<Word> line;
        for (const Word& w : words)
            if (std::abs(w.height - seed.height) * 4 <= seed.height && std::abs(w.top - seed.top) * 4 < seed.height)
                line.push_back(w);
        std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
        Word joined{{}, seed.height, true, line.front().left, seed.top};
        for (const Word& w : line)
            joined.text += w.text;
        // A large bold "1" reads as "l", "I" or "|"; no note ends in those.
        if (joined.text.size() >= 2 && std::string("lI|").find(joined.text.back()) != std::string::npos)
            joined.text.back() = '1';
        if (looksLikeNote(joined.text))
            notes.push_back(joined);
    }
    return notes;
}

// Which text a reading is after: the note, cents and Hz (the screen's
// size and half of it read them), or the small words too (three times).
enum class Text { Reading, Small };

// Every word read at the screen's size (and at three times it for small
// text), and the note as each pass and one at half the size read it (no
// one size reads every glyph of the large bold note).
std::vector<Word> readWords(const Screenshot& shot, const TempDir& dir, Text text)
{
    std::vector<std::pair<int, int>> scales{{1, 1}, {1, 2}};
    if (text == Text::Small)
        scales.emplace_back(3, 1);
    std::vector<Word> words;
    for (const auto& [up, down] : scales) {
        const std::vector<Word> pass = readWordsAt(shot, dir, up, down);
        const std::vector<Word> notes = noteLines(pass);
        words.insert(words.end(), notes.begin(), notes.end());
        if (down == 1)
            words.insert(words.end(), pass.begin(), pass.end());
    }
    return words;
}

// Whether some pass read `note` as the large note.
bool showsNote(const std::vector<Word>& words, const std::string& note)
{
    for (const Word& w : words)
        if (w.note && w.text == note)
            return true;
    return false;
}

bool hasWord(const std::vector<Word>& words, const std::string& text)
{
    for (const Word& w : words)
        if (w.text.find(text) != std::string::npos)
            return true;
    return false;
}

std::string allWords(const std::vector<Word>& words)
{
    std::string s;
    for (const Word& w : words)
        s += (w.note ? "note " : "") + w.text + "(" + std::to_string(w.height) + ") ";
    return s;
}

// A sound the test writes: samples at 44.1 kHz.
std::string writeSound(const TempDir& dir, const std::string& name, const std::vector<double>& samples)
{
    std::vector<std::int16_t> s(samples.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0, 1.0) * 32000.0));
    const std::string path = dir.file(name);
    writeSamples16(path, PlayRate, 1, s);
    return path;
}

// A steady sine of any frequency (the tone player's are whole hertz).
std::vector<double> steadySine(double hz, double seconds, double amplitude)
{
    std::vector<double> s(static_cast<std::size_t>(seconds * PlayRate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / PlayRate);
    return s;
}

class StageE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVELO_E2E_NEEDS_SERVICES(true);
        ASSERT_TRUE(run({"tesseract", "--version"}, {}, 10s).ok())
            << "tesseract cannot run: the screen is read by OCR (Debian packages tesseract-ocr, tesseract-ocr-eng)";
    }

    // Starts the stage view with a settings folder of its own; the window
    // once it is on the display.
    WindowInfo start(const std::vector<std::string>& args, EnvChanges env = {})
    {
        EnvChanges all = tunerEnvironment();
        all["XDG_CONFIG_HOME"] = m_dir.path();
        for (const auto& [k, v] : env)
            all[k] = v;
        std::vector<std::string> argv{ProgramPath, "--stage"};
        argv.insert(argv.end(), args.begin(), args.end());
        m_program = Process::start(argv, all, m_dir.file("korvelo.log"));
        const auto window = m_x.waitForTitlePrefix("Korvelo ", 20s);
        if (!window)
            throw std::runtime_error("the stage view did not open: " + m_program.log());
        return *window;
    }
    // Reads the window until `done` holds for what it shows, for at most
    // `timeout`; every reading is given to `each` first. The last words read.
    template <typename Done>
    std::vector<Word> readUntil(WindowId id, Text text, std::chrono::milliseconds timeout, Done done,
                                const std::function<void(const std::vector<Word>&)>& each = {})
    {
        std::vector<Word> words;
        const auto until = std::chrono::steady_clock::now() + timeout;
        do {
            const auto info = m_x.info(id);
            if (!info)
                break;
            words = readWords(m_x.capture(info->geometry), m_dir, text);
            if (each)
                each(words);
            if (done(words))
                break;
        } while (std::chrono::steady_clock::now() < until);
        return words;
    }

    TempDir m_dir;
    XSession m_x;
    Process m_program;
};

TEST_F(StageE2e, AToneOf110HzShowsA2)
{
    TonePlayer tone(m_dir.file("tone.log"), 110);
    ASSERT_TRUE(tone.start(12000));
    const WindowInfo w = start({"--mode", "chromatic"});
    const auto words = readUntil(w.id, Text::Reading, 30s, [](const auto& ws) { return showsNote(ws, "A2"); });
    EXPECT_TRUE(showsNote(words, "A2")) << allWords(words);
}

TEST_F(StageE2e, GermanNumbersUnderAGermanLocale)
{
    // 81.46 Hz is 20.0 cents below E2 (82.407 Hz).
    const std::string file = writeSound(m_dir, "e2flat.wav", steadySine(81.46, 40.0, 0.4));
    Process player = playFile(file);
    const WindowInfo w = start({"--mode", "chromatic"}, {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}});
    const auto words = readUntil(w.id, Text::Small, 30s,
                                 [](const auto& ws) { return hasWord(ws, "81,46") && hasWord(ws, "-20,0"); });
    EXPECT_TRUE(hasWord(words, "81,46")) << allWords(words);
    EXPECT_TRUE(hasWord(words, "-20,0")) << allWords(words);
    EXPECT_FALSE(hasWord(words, "81.46")) << allWords(words);
}

TEST_F(StageE2e, ANumberKeyPressedAsTheWindowOpensFixesThatString)
{
    TonePlayer tone(m_dir.file("tone.log"), 110);
    ASSERT_TRUE(tone.start(12000));
    const WindowInfo w = start({"--mode", "tuning", "--instrument", "guitar", "--tuning", "Normal"});
    // No click first: string 1 is E2, five half notes below the A2 played.
    // The window has the keyboard as a window manager would give it.
    m_x.focus(w.id);
    m_x.pressKey("1");
    const auto words = readUntil(w.id, Text::Small, 30s, [](const auto& ws) {
        return showsNote(ws, "A2") && hasWord(ws, "semitones") && hasWord(ws, "above");
    });
    EXPECT_TRUE(showsNote(words, "A2")) << allWords(words);
    EXPECT_TRUE(hasWord(words, "semitones")) << allWords(words);
    EXPECT_TRUE(hasWord(words, "above")) << allWords(words);
}

TEST_F(StageE2e, At400x300TheWindowStaysNarrowAndShowsTheNote)
{
    TonePlayer tone(m_dir.file("tone.log"), 110);
    ASSERT_TRUE(tone.start(12000));
    const WindowInfo w = start({"--mode", "chromatic"});
    ASSERT_TRUE(run({"xdotool", "windowsize", std::to_string(w.id), "400", "300"}).ok());
    std::optional<WindowInfo> now;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        now = m_x.info(w.id);
        if (now && now->geometry.width <= 420 && now->geometry.height <= 320)
            break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(now);
    EXPECT_LE(now->geometry.width, 420);
    const auto words = readUntil(w.id, Text::Reading, 30s, [](const auto& ws) { return showsNote(ws, "A2"); });
    EXPECT_TRUE(showsNote(words, "A2")) << allWords(words);
}

TEST_F(StageE2e, OpensWithinTheScreenAtAScaleFactorOfTwo)
{
    // 1000 x 700 at a factor of 2 is 2000 x 1400 device pixels: more than
    // the display. The window must open within it, whole.
    const Rect screen = m_x.screen();
    const WindowInfo w = start({"--mode", "chromatic"}, {{"QT_SCALE_FACTOR", "2"}, {"QT_ENABLE_HIGHDPI_SCALING", "1"}});
    const auto info = m_x.info(w.id);
    ASSERT_TRUE(info);
    const Rect& g = info->geometry;
    EXPECT_GE(g.x, screen.x);
    EXPECT_GE(g.y, screen.y);
    EXPECT_LE(g.x + g.width, screen.x + screen.width) << g.width << " x " << g.height << " at " << g.x << "," << g.y;
    EXPECT_LE(g.y + g.height, screen.y + screen.height) << g.width << " x " << g.height << " at " << g.x << "," << g.y;
}

// The reading rows: what the view shows while a pluck rings.
struct PluckRow {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> keys;  // pressed once the window is up
    std::string pluck;              // korvelo-pluck options, or empty: the hum row's own sound
    std::string note;               // the note that must show
};

void PrintTo(const PluckRow& row, std::ostream* os) { *os << row.name; }

class StagePluckRows : public StageE2e, public ::testing::WithParamInterface<PluckRow> {};

// An A2 pluck (partials 1/k) over mains hum of 50 Hz with its harmonics.
std::vector<double> pluckOverHum()
{
    std::vector<double> s(static_cast<std::size_t>(6.0 * PlayRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / PlayRate;
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += 0.4 / k * std::exp(-t * k / 2.0) * std::sin(2.0 * std::numbers::pi * 110.0 * k * t);
        for (int k = 1; k <= 3; ++k)
            v += 0.08 / k * std::sin(2.0 * std::numbers::pi * 50.0 * k * t);
        s[i] = t < 0.5 ? 0.08 * std::sin(2.0 * std::numbers::pi * 50.0 * t) : v;
    }
    return s;
}

TEST_P(StagePluckRows, ShowsTheNoteThatSounds)
{
    const PluckRow& row = GetParam();
    std::string file = m_dir.file("pluck.wav");
    if (row.pluck.empty()) {
        file = writeSound(m_dir, "hum.wav", pluckOverHum());
    } else {
        std::vector<std::string> options;
        std::istringstream in(row.pluck);
        for (std::string o; in >> o;)
            options.push_back(o);
        makePluck(PluckPath, file, options);
    }
    const WindowInfo w = start(row.args);
    m_x.focus(w.id);
    for (const std::string& key : row.keys)
        m_x.pressKey(key);
    // The view listens before the pluck begins (it starts after a second
    // of silence besides).
    readUntil(w.id, Text::Small, 5s, [](const auto& ws) { return hasWord(ws, "Listening"); });
    Process player = playFile(file);
    std::vector<std::string> sharpFar;
    const auto noneFarSharp = [&](const std::vector<Word>& ws) {
        // No reading more than 100 c sharp, ever.
        for (const Word& word : ws) {
            if (word.text.size() > 1 && word.text[0] == '+' && std::atof(word.text.c_str() + 1) > 100.0)
                sharpFar.push_back(word.text);
        }
    };
    const auto words = readUntil(
        w.id, Text::Reading, 30s, [&](const auto& ws) { return showsNote(ws, row.note); }, noneFarSharp);
    ASSERT_TRUE(showsNote(words, row.note)) << allWords(words);
    // And it stays while the pluck rings: for three seconds no other note
    // (a partial, a subharmonic, the hum) takes its place.
    std::string others;
    readUntil(w.id, Text::Reading, 3s, [](const auto&) { return false; }, [&](const std::vector<Word>& ws) {
        noneFarSharp(ws);
        for (const Word& word : ws)
            if (word.note && word.text != row.note)
                others += word.text + " ";
    });
    EXPECT_EQ(others, "") << "shown after " << row.note;
    EXPECT_TRUE(sharpFar.empty()) << "shown: " << sharpFar.front();
}

const std::vector<std::string> GuitarNormal{"--mode", "tuning", "--instrument", "guitar", "--tuning", "Normal"};

INSTANTIATE_TEST_SUITE_P(
    Readings, StagePluckRows,
    ::testing::Values(PluckRow{"EPluckWithAFixed", GuitarNormal, {"2"},
                               "--freq 82.41 --seconds 6 --decay 2 --silence-before 1", "E2"},
                      PluckRow{"E1OnGuitar", GuitarNormal, {},
                               "--freq 41.2 --seconds 6 --decay 2 --silence-before 1", "E1"},
                      PluckRow{"APluckOverHumChromatic", {"--mode", "chromatic"}, {}, "", "A2"}),
    [](const ::testing::TestParamInfo<PluckRow>& p) { return std::string(p.param.name); });

} // namespace
} // namespace korvelo::e2e
