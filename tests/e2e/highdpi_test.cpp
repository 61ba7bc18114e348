// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a high-DPI screen: scaled as a whole by a whole factor, so
// the layout keeps its logical pixels, the dial's picture stays sharp (each
// of its pixels a square of device pixels) and the needle is drawn where
// the factor times its geometry puts it, with pens as much wider.

#include "tests/e2e/harness/needlecheck.h"
#include "tests/e2e/harness/needservices.h"
#include "tests/support/process.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace korvelo::e2e {
namespace {

const std::string ProgramPath = KORVELO_PROGRAM;
const std::string PluckPath = KORVELO_PLUCK;

constexpr double LowE = 82.36;
constexpr double PluckHz = 83.2;     // 17.6 cents sharp: the needle clearly right of upright
constexpr double EstimateCents = 2.0;

struct ScaleRow {
    const char* name;
    const char* variable;  // how the scale is asked for, or null: not at all
    const char* value;
    int desktopDpi;        // the desktop's setting (Xft.dpi) on a display of its own, or 0
    int scale;             // the whole factor the window is to be scaled by
};

// A display of the test's own whose desktop setting says `dpi` (Xft.dpi in
// the root window's resources, as a desktop session writes it), made the
// test's DISPLAY while it lasts.
class DesktopDisplay {
public:
    explicit DesktopDisplay(int dpi)
    {
        const CommandResult started = run({"bash", KORVELO_DISPLAY_SCRIPT, "start", m_state.path()});
        if (!started.ok())
            throw std::runtime_error("no display of its own: " + started.output);
        std::ifstream envFile(m_state.file("display.env"));
        for (std::string line; std::getline(envFile, line);) {
            if (line.rfind("DISPLAY=", 0) == 0)
                m_display = line.substr(8);
        }
        if (m_display.empty())
            throw std::runtime_error("the display script named no display");
        const CommandResult set = run({"xprop", "-display", m_display, "-root", "-f", "RESOURCE_MANAGER", "8s",
                                       "-set", "RESOURCE_MANAGER", "Xft.dpi:\t" + std::to_string(dpi) + "\n"});
        if (!set.ok())
            throw std::runtime_error("xprop could not set Xft.dpi: " + set.output);
        if (const char* was = std::getenv("DISPLAY"))
            m_was = was;
        ::setenv("DISPLAY", m_display.c_str(), 1);
    }
    ~DesktopDisplay()
    {
        if (m_was)
            ::setenv("DISPLAY", m_was->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        run({"bash", KORVELO_DISPLAY_SCRIPT, "stop", m_state.path()});
    }
    DesktopDisplay(const DesktopDisplay&) = delete;
    DesktopDisplay& operator=(const DesktopDisplay&) = delete;
    const std::string& name() const { return m_display; }

private:
    TempDir m_state{"korvelo-display"};
    std::string m_display;
    std::optional<std::string> m_was;
};

void PrintTo(const ScaleRow& row, std::ostream* os) { *os << row.name; }

Rect scaled(const Rect& r, int s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }

// Every s-th device pixel from the top-left of each square: the picture as
// the unscaled window would show it, if the scaled one is sharp.
Screenshot downsampled(const Screenshot& shot, Point clientOrigin, const Rect& client, int s)
{
    std::vector<Rgb> pixels;
    for (int y = 0; y < client.height; ++y) {
        for (int x = 0; x < client.width; ++x)
            pixels.push_back(shot.at({clientOrigin.x + (client.x + x) * s, clientOrigin.y + (client.y + y) * s}));
    }
    return Screenshot({clientOrigin.x + client.x, clientOrigin.y + client.y, client.width, client.height},
                      std::move(pixels));
}

// The device pixels of each of the picture's pixels that differ from its
// top-left one: none when the picture is magnified without smoothing.
int unevenSquares(const Screenshot& shot, const Rect& area, int s)
{
    int uneven = 0;
    for (int y = area.y; y + s <= area.y + area.height; y += s) {
        for (int x = area.x; x + s <= area.x + area.width; x += s) {
            const Rgb corner = shot.at({x, y});
            for (int dy = 0; dy < s; ++dy)
                for (int dx = 0; dx < s; ++dx)
                    uneven += shot.at({x + dx, y + dy}) == corner ? 0 : 1;
        }
    }
    return uneven;
}

class HighDpi : public ::testing::TestWithParam<ScaleRow> {
protected:
    void SetUp() override
    {
        KORVELO_E2E_NEEDS_SERVICES(false);
        if (GetParam().desktopDpi)
            m_desktop = std::make_unique<DesktopDisplay>(GetParam().desktopDpi);
        m_x = std::make_unique<XSession>();
    }
    void TearDown() override
    {
        m_x.reset();
        m_desktop.reset();
    }

    std::unique_ptr<DesktopDisplay> m_desktop;
    std::unique_ptr<XSession> m_x;
    TempDir m_dir;
};

TEST_P(HighDpi, TheWindowIsScaledAsAWholeAndTheNeedleLiesWhereTheFactorPutsIt)
{
    const ScaleRow& row = GetParam();
    const int s = row.scale;
    const std::string pluck = m_dir.file("pluck.wav");
    makePluck(PluckPath, pluck, {"--freq", std::to_string(PluckHz), "--seconds", "1.2", "--decay", "0.4",
                                 "--plucks", "2", "--gap", "6"});

    // The program's own scaling, as a user's session has it.
    EnvChanges env = tunerEnvironment();
    env["QT_ENABLE_HIGHDPI_SCALING"] = std::nullopt;
    if (row.variable)
        env[row.variable] = row.value;
    if (m_desktop)
        env["DISPLAY"] = m_desktop->name();
    Process tuner = Process::start({ProgramPath, "--input", pluck}, env, m_dir.file("korvelo.log"));
    const auto main = m_x->waitForWindow("KVO11", 15s);
    ASSERT_TRUE(main) << tuner.log();
    const auto about = m_x->waitForWindow("About", 10s);
    ASSERT_TRUE(about) << tuner.log();

    EXPECT_EQ(main->geometry.width, layout::ClientWidth * s);
    ASSERT_GE(main->geometry.height, layout::ClientHeight * s);
    // The About box: laid out for 120 dpi and scaled to the logical dpi (the
    // desktop's over the factor, else 96), then times the factor.
    const double logicalDpi = row.desktopDpi ? static_cast<double>(row.desktopDpi) / s : 96.0;
    EXPECT_NEAR(about->geometry.width, std::round(368 * logicalDpi / 120) * s, 2 * s);
    EXPECT_NEAR(about->geometry.height, std::round(296 * logicalDpi / 120) * s, 2 * s);

    const Rect screen = m_x->screen();
    if (main->geometry.width > screen.width || main->geometry.height > screen.height) {
        // Only the size can be read off a screen too small for the window.
        tuner.signal(SIGTERM);
        const auto status = tuner.wait(10s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
        return;
    }

    const Point origin{main->geometry.x, main->geometry.y + main->geometry.height - layout::ClientHeight * s};
    const auto toScreen = [&](const Rect& r) {
        const Rect d = scaled(r, s);
        return Rect{origin.x + d.x, origin.y + d.y, d.width, d.height};
    };
    m_x->requestClose(about->id);
    ASSERT_TRUE(m_x->waitUntilHidden(about->id, 5s));
    const auto blank = settledCapture(*m_x, toScreen(layout::Image2), 5s);
    ASSERT_TRUE(blank) << "the dial kept changing before any measurement";
    EXPECT_EQ(unevenSquares(*blank, blank->area(), s), 0) << "the dial's picture is smoothed, not sharp";

    const Rect tune = toScreen(layout::Tune);
    m_x->click({tune.x + tune.width / 2, tune.y + tune.height / 2});

    const RatioWindow w = ratioWindow(PluckHz, LowE, EstimateCents);
    const std::vector<NeedleShape> shapes = needleShapesBetween(w.lo, w.hi);
    const Screenshot blankLogical = downsampled(*blank, origin, layout::Image2, s);
    NeedleReading reading;
    Screenshot shot;
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    do {
        shot = m_x->capture(toScreen(layout::Image2));
        reading = readNeedle(downsampled(shot, origin, layout::Image2, s), blankLogical, origin, shapes);
        if (!reading.found)
            std::this_thread::sleep_for(20ms);
    } while (!reading.found && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(reading.found) << reading.why;

    // The pens are the factor wider in device pixels: across the tip's
    // segment, a run of s black pixels on a row midway along it.
    const NeedleShape& n = reading.shape;
    const int midY = (n.m.y + n.e.y) / 2;
    const double t = static_cast<double>(midY - n.m.y) / (n.e.y - n.m.y);
    const int midX = static_cast<int>(std::lround(n.m.x + t * (n.e.x - n.m.x)));
    int widest = 0;
    for (int dy = 0; dy < s; ++dy) {
        const int y = origin.y + midY * s + dy;
        int run = 0;
        for (int x = origin.x + (midX - 3) * s; x <= origin.x + (midX + 3) * s; ++x) {
            run = shot.at({x, y}).isBlack() ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    EXPECT_GE(widest, s) << "the tip's pen is thinner than " << s << " device pixels";
    EXPECT_LE(widest, 2 * s) << "the tip's pen is wider than " << 2 * s << " device pixels";

    tuner.signal(SIGTERM);
    const auto status = tuner.wait(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 0) << status->describe();
}

INSTANTIATE_TEST_SUITE_P(
    Scales, HighDpi,
    ::testing::Values(ScaleRow{"Unscaled", nullptr, nullptr, 0, 1},
                      ScaleRow{"ScaleFactor2", "QT_SCALE_FACTOR", "2", 0, 2},
                      ScaleRow{"ScreenFactor2", "QT_SCREEN_SCALE_FACTORS", "2", 0, 2},
                      ScaleRow{"FractionalScreenFactorRoundsDown", "QT_SCREEN_SCALE_FACTORS", "1.5", 0, 1},
                      ScaleRow{"FractionalScreenFactorRoundsUp", "QT_SCREEN_SCALE_FACTORS", "1.8", 0, 2},
                      ScaleRow{"ScaleFactor3", "QT_SCALE_FACTOR", "3", 0, 3},
                      ScaleRow{"Desktop192Dpi", nullptr, nullptr, 192, 2},
                      ScaleRow{"Desktop144DpiRoundsDown", nullptr, nullptr, 144, 1}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace korvelo::e2e
