// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-analyze: the tuner's capture cycle over recordings, one reading
// per analysed block.

#include "analysis.h"
#include "exitstatus.h"
#include "core/classic/fftunit.h"
#include "core/classic/licence.h"
#include "format.h"
#include "options.h"
#include "platform/recording/recording.h"
#include "core/classic/tunings.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#ifdef KORVELO_ANALYZE_LIVE
#include "live.h"
#include "liveinput.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The strum reading's rows of one hop: a row per string read in the TSV,
// else a line with every string read.
void printStrum(const korvelo::AnalyzeOptions& options, const std::string& field, const korvelo::StrumEstimate& e)
{
    using namespace korvelo;
    std::string line;
    for (std::size_t s = 0; s < e.strings.size(); ++s) {
        // A string without a reading is skipped but still counted, so the numbers, names and
        // references of the others stay matched by index.
        if (!e.strings[s])
            continue;
        const double hz = e.strings[s]->frequency;
        // A string read at 111 Hz against a reference of 110 Hz gives about 15.67 cents, shown as
        // 15.67 in the TSV and as +15.7 in the readable line.
        const double cents = 1200.0 * std::log2(hz / options.strumReferences[s]);
        if (options.tsv) {
            std::cout << field << fixed(e.time, 5) << '\t' << s + 1 << '\t' << fixed(hz, 4) << '\t'
                      << fixed(cents, 2) << '\t' << fixed(e.strings[s]->confidence, 3) << '\n';
        } else {
            // The plus is added by hand, since fixed writes a sign only for negative values.
            line += "  " + options.strumNames[s] + ' ' + fixed(hz, 3) + " Hz " + (cents >= 0.0 ? "+" : "")
                    + fixed(cents, 1) + " c";
        }
    }
    // A hop in which no string was read leaves the line empty and prints nothing, not even its
    // time.
    if (!options.tsv && !line.empty())
        std::cout << fixed(e.time, 3) << " s" << line << '\n';
}

int analyseFile(const std::string& path, const korvelo::AnalyzeOptions& options, bool withHeading)
{
    using namespace korvelo;
    // The file is read as it is analysed, and each reading printed as it
    // is made: a recording of any length needs no more memory than a block.
    std::optional<RecordingStream> stream;
    // Opening has its own try, so a file that fails here leaves no heading behind. A read error
    // later in the file gives the same status, but comes after the heading and any rows already
    // printed.
    try {
        stream.emplace(path);
    } catch (const RecordingError& e) {
        std::cerr << "korvelo-analyze: " << e.what() << '\n';
        return ExitBadInput;
    }
    const SampleReader read = [&](std::int16_t* out, std::size_t count) { return stream->read(out, count); };

    // Several files: a heading for each in the readable form, a first
    // column `file` in the TSV, so each row says whose it is.
    if (!options.tsv && withHeading)
        std::cout << escapedName(path) << ":\n";
    // The tab is part of the field, and for a single file the field is empty, so rows can put it
    // in front without asking which case holds.
    const std::string field = options.tsv && withHeading ? escapedName(path) + '\t' : std::string();
    const auto printLine = [&](double seconds, const BlockReading& reading) {
        std::cout << readableLine(seconds, noteOf(options.settings.tuning, reading), reading) << '\n';
    };
    bool anyReading = false;
    std::optional<AnalysisHalt> halt;
    try {
        // The modes are tested in the order stage, strum, continuous, and main chooses its header
        // in the same order. If the two differed, options given together could print rows under
        // the wrong header.
        if (options.stage) {
            analyseStage(read, options.stageSettings, [&](double seconds, const stage::StageModel& model) {
                std::cout << (options.tsv ? field + stageTsvRow(seconds, model) : stageLine(seconds, model))
                          << '\n';
            });
        } else if (options.strum) {
            analyseStrum(read, options.strumReferences,
                         [&](const StrumEstimate& e) { printStrum(options, field, e); });
        } else if (options.continuous) {
            analyseContinuous(read, options.settings, [&](double seconds, const BlockReading& reading) {
                if (options.tsv)
                    std::cout << field << tsvRow(fixed(seconds, 5), reading) << '\n';
                else
                    printLine(seconds, reading);
            });
        } else {
            // Only this mode can report a halt; the readings made before it have already been
            // printed by then.
            halt = analyseStream(read, options.settings, [&](const BlockReading& reading) {
                anyReading = true;
                if (options.tsv)
                    std::cout << field
                              << tsvRow(std::to_string(reading.startSample), reading, options.settings.autoString)
                              << '\n';
                else
                    printLine(static_cast<double>(reading.startSample) / SampleRate, reading);
            });
            // Tells a quiet recording from a failed run. The TSV leaves it out, as the sentence
            // would not be a row, and after a halt the error below explains the missing readings.
            if (!options.tsv && !anyReading && !halt)
                std::cout << "no block reached the threshold " << options.settings.threshold << '\n';
        }
    } catch (const RecordingError& e) {
        // Standard output is flushed before the error is written, so on a shared terminal the
        // message follows the readings that came before it.
        std::cout.flush();
        std::cerr << "korvelo-analyze: " << e.what() << '\n';
        return ExitBadInput;
    }
    std::cout.flush();
    if (halt) {
        std::cerr << "korvelo-analyze: " << path << ": analysis stopped at sample " << halt->blockStart << ": "
                  << halt->message << '\n';
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace korvelo;
#ifdef KORVELO_ANALYZE_LIVE
    announceLiveClient();
#endif
#ifdef _WIN32
    // The output is the same bytes as on Linux: lines end in \n alone.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    AnalyzeOptions options;
    try {
        options = parseAnalyzeOptions(argc, argv);
    } catch (const OptionError& e) {
        std::cerr << "korvelo-analyze: " << e.what() << '\n';
        return ExitBadInput;
    }
    // Help, version and the device list return before any header or file is dealt with, so they
    // work the same whatever files are named.
    if (options.help) {
        std::cout << AnalyzeUsage;
        return ExitOk;
    }
    if (options.version) {
        std::cout << "korvelo-analyze " KORVELO_VERSION "\n" << LicenceNotice;
        return ExitOk;
    }

    if (options.listDevices) {
#ifdef KORVELO_ANALYZE_LIVE
        for (const std::string& name : liveDeviceNames())
            std::cout << name << '\n';
        return ExitOk;
#else
        std::cerr << "korvelo-analyze: --list-devices: this build has no wave-input layer\n";
        return ExitFailure;
#endif
    }

    if (options.live) {
#ifdef KORVELO_ANALYZE_LIVE
        // The live mode prints its own header, so it has to leave before the one below is written.
        // Its result is passed on unchanged as the exit status.
        return runLive(options);
#else
        std::cerr << "korvelo-analyze: --live: this build has no wave-input layer\n";
        return ExitFailure;
#endif
    }

    // One header serves all the files. The `file` column appears on the same condition that makes
    // analyseFile fill it, more than one file, and the two must change together.
    if (options.tsv && options.stage) {
        std::cout << (options.files.size() > 1 ? "file\t" : "") << stageTsvHeader() << '\n';
    } else if (options.tsv && options.strum) {
        std::cout << (options.files.size() > 1 ? "file\t" : "") << "time_s\tstring\tfreq_hz\tcents\tconfidence\n";
    } else if (options.tsv) {
        std::string header = tsvHeader(options.settings.autoString);
        // Continuous rows begin with seconds, so the name up to the first tab, start_sample, gives
        // way to time_s and the other columns stay.
        if (options.continuous)
            header.replace(0, header.find('\t'), "time_s");
        std::cout << (options.files.size() > 1 ? "file\t" : "") << header << '\n';
    }
    // A file that fails does not stop the ones after it; with one unreadable file and one good
    // one, the good one is still printed and the exit status is 2.
    return analyseEveryFile(options.files, [&](const std::string& path) {
        return analyseFile(path, options, options.files.size() > 1);
    });
}
