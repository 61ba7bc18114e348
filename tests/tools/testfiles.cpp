// SPDX-License-Identifier: GPL-3.0-or-later
#include "testfiles.h"

#include "tests/support/process.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace korvelo::test {

// Makes input files for the tests: text goes out unchanged in binary mode, and a child process
// writes recordings, with a nonzero exit code turned into an exception.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void writePluck(const std::string& pluckProgram, const std::string& path,
                std::vector<std::string> options)
{
    // The output path goes last, after the options.
    options.push_back(path);
    const ProcessResult run = runProcess(pluckProgram, options);
    if (run.exitCode != 0)
        throw std::runtime_error("korvelo-pluck could not write " + path + ": " + run.err);
}

} // namespace korvelo::test
