// SPDX-License-Identifier: GPL-3.0-or-later
// korvelo-pluck: writes a plucked-string recording of exactly known pitch.

#include "core/classic/licence.h"
#include "options.h"
#include "pluck.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>

namespace {

// Status for a command line that was refused; failures while making or writing the recording
// return 1.
constexpr int ExitBadInput = 2;

} // namespace

int main(int argc, char** argv)
{
    korvelo::PluckCommand command;
    try {
        command = korvelo::parsePluckCommand(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "korvelo-pluck: " << e.what() << '\n';
        return ExitBadInput;
    }
    // Help and version have to be handled before command.path is used: the parser returns early
    // for them, with no path set and the parameters unchecked.
    if (command.help) {
        std::cout << korvelo::PluckUsage;
        return 0;
    }
    if (command.version) {
        std::cout << "korvelo-pluck " KORVELO_VERSION "\n" << korvelo::LicenceNotice;
        return 0;
    }

    try {
        // The recording is complete in memory before writeRecording opens the file, so a failed
        // synthesis leaves an existing file untouched.
        korvelo::writeRecording(command.path, command.params, korvelo::synthesizeRecording(command.params));
    } catch (const std::bad_alloc&) {
        // bad_alloc needs its own handler ahead of std::exception, its base class, so that the
        // message can give the size that was asked for.
        const double samples = korvelo::pluckSampleCount(command.params);
        char text[160];
        std::snprintf(text, sizeof text, "out of memory making %.0f samples (%.0f MiB) for ", samples,
                      samples * sizeof(double) / 1048576.0);
        std::cerr << "korvelo-pluck: " << text << command.path << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "korvelo-pluck: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
