// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a command line (words split at NUL or
// newline) through the analyser's parser, the pluck generator's and the
// tuner's. A refusal is an
// OptionError or a parser error text; anything else that escapes, a crash
// or a sanitizer report is a fault.

#include "app/options.h"
#include "tools/analyze/options.h"
#include "tools/pluck/options.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> words{"program"};
    std::string word;
    for (std::size_t i = 0; i < size && words.size() < 64; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (words.size() < 64)
        words.push_back(word);

    // getopt may permute argv: each parse gets copies of its own.
    std::vector<std::string> storage = words;
    std::vector<char*> argv;
    for (auto& w : storage)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
        const auto options = korvelo::parseAnalyzeOptions(static_cast<int>(storage.size()), argv.data());
        if (!options.help && !options.version && !options.listDevices && !options.live && options.files.empty())
            std::abort();  // a file-mode run without a FILE must have been refused
    } catch (const korvelo::OptionError&) {
    }

    storage = words;
    argv.clear();
    for (auto& w : storage)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
        const auto command = korvelo::parsePluckCommand(static_cast<int>(storage.size()), argv.data());
        // What it took must be what the generator can make, within its limit.
        if (!command.help && !command.version
            && (command.path.empty() || korvelo::pluckSampleCount(command.params) > korvelo::MaxPluckSamples))
            std::abort();
    } catch (const korvelo::PluckOptionError&) {
    }

    QStringList args;
    for (const auto& w : words)
        args.push_back(QString::fromLocal8Bit(w.data(), static_cast<qsizetype>(w.size())));
    QCommandLineParser parser;
    korvelo::describeProgramOptions(parser);
    if (parser.parse(args)) {
        const QString problem = korvelo::programOptionsProblem(parser);
        if (problem.isEmpty() && !parser.positionalArguments().isEmpty())
            std::abort();  // a positional argument must have been refused
        (void)korvelo::programOptionsFrom(parser);
    }
    return 0;
}
