// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-screenshot: the picture of the main window the software centre
// shows, taken as the end-to-end tests see the window: the tuner playing a
// pluck of the low E string 25 cents sharp, the needle right of upright.
//   korvelo-screenshot KORVELO KORVELO_PLUCK OUT.png
// Needs the test display (scripts/with-services.sh starts one).

#include "tests/e2e/harness/needlecheck.h"
#include "tests/support/process.h"
#include "tests/e2e/harness/tuner.h"
#include "tests/e2e/harness/xsession.h"

#include <QImage>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>
#include <thread>

using namespace std::chrono_literals;
using namespace korvelo::e2e;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: korvelo-screenshot KORVELO KORVELO_PLUCK OUT.png\n");
        return 2;
    }
    try {
        TempDir dir;
        const std::string pluck = dir.file("low-e.wav");
        makePluck(argv[2], pluck, {"--freq", "83.6", "--seconds", "1", "--decay", "0.3", "--plucks", "2", "--gap", "6"});

        XSession x;
        TunerSession tuner(x, argv[1], {"--input", pluck}, tunerEnvironment(), dir.file("korvelo.log"));
        if (!tuner.dismissAbout())
            throw std::runtime_error("the About box did not go away");
        const Screenshot blank = tuner.capture(layout::Image2);
        const Screenshot emptyBar = tuner.capture(layout::ProgressBar1);
        const Screenshot pressStart = tuner.capture(layout::StatusPanel0);
        tuner.clickControl(layout::Tune);
        // Start shows "Listening..." at once.
        std::optional<Screenshot> listening;
        for (const auto until = std::chrono::steady_clock::now() + 5s;
             !listening && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
            if (Screenshot now = tuner.capture(layout::StatusPanel0); !(now == pressStart))
                listening = now;
        }
        if (!listening)
            throw std::runtime_error("the status did not change on Tune");
        // Then the picture: the pluck read (its needle drawn) and died away
        // (the level bar empty), the status back at "Listening..."; the next
        // pluck is six seconds off.
        const RatioWindow sharp = ratioWindow(83.6, 82.36, 2.0);
        const std::vector<NeedleShape> shapes = needleShapesBetween(sharp.lo, sharp.hi);
        bool ready = false;
        for (const auto until = std::chrono::steady_clock::now() + 15s;
             !ready && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
            ready = readNeedle(tuner.capture(layout::Image2), blank, tuner.clientOrigin(), shapes).found
                    && tuner.capture(layout::StatusPanel0) == *listening
                    && tuner.capture(layout::ProgressBar1) == emptyBar;
        }
        if (!ready)
            throw std::runtime_error("the needle for the pluck did not come to rest with the tuner listening");
        const Rect window = tuner.mainWindow().geometry;
        const Screenshot shot = x.capture(window);
        tuner.closeMainWindow();
        tuner.waitForExit(10s);

        QImage image(window.width, window.height, QImage::Format_RGB32);
        for (int y = 0; y < window.height; ++y) {
            for (int x0 = 0; x0 < window.width; ++x0) {
                const Rgb c = shot.at({window.x + x0, window.y + y});
                image.setPixel(x0, y, qRgb(c.r, c.g, c.b));
            }
        }
        if (!image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither).save(argv[3], "PNG", 9)) {
            std::fprintf(stderr, "korvelo-screenshot: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvelo-screenshot: %s\n", e.what());
        return 1;
    }
}
