// SPDX-License-Identifier: GPL-3.0-or-later
// --list-devices of the tuner and the analyser: the capture PCMs ALSA's
// configuration names, one a line, each one --device then accepts.

#include "tests/support/process.h"
#include "tests/support/textlines.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace korvelo {
namespace {

using test::runProcess;
using test::TempDir;

using test::lines;

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ALSA's own top-level file, which a replaced ALSA_CONFIG_PATH must name.
std::optional<std::string> alsaTopLevelConfig()
{
    for (const char* f : {"/usr/share/alsa/alsa.conf", "/usr/local/share/alsa/alsa.conf", "/etc/alsa/alsa.conf"}) {
        if (std::filesystem::exists(f))
            return std::string(f);
    }
    return std::nullopt;
}

// Without ALSA's configuration there is nothing to list. It comes with the
// library (Debian's libasound2-data, which the test packages name), so a
// run that must be complete (CI=true, KORVELO_REQUIRE_REAL=1) fails for
// its lack; any other run skips.
bool alsaConfigRequired()
{
    const char* ci = std::getenv("CI");
    const char* real = std::getenv("KORVELO_REQUIRE_REAL");
    return (ci && std::string(ci) == "true") || (real && std::string(real) == "1");
}

#define KORVELO_NEEDS_ALSA_CONFIG()                                                              \
    do {                                                                                          \
        if (!alsaTopLevelConfig()) {                                                              \
            if (alsaConfigRequired())                                                             \
                FAIL() << "ALSA's alsa.conf is not installed (Debian package libasound2-data), "  \
                          "and this run may skip nothing";                                        \
            GTEST_SKIP() << "ALSA's alsa.conf is not installed (Debian package libasound2-data)"; \
        }                                                                                         \
    } while (0)

// Two PCMs of our own: one the configuration lists, one it hides.
const char* const TestPcms = "pcm.korvelo_listed { type null hint { show on description \"Listed\" } }\n"
                             "pcm.korvelo_hidden { type null hint { show off } }\n";

// ALSA_CONFIG_PATH with one more file, holding `text`, after it for the
// test's lifetime.
class ExtraAlsaConfig {
public:
    explicit ExtraAlsaConfig(const std::string& text)
    {
        const std::string file = m_dir.file("extra.conf");
        std::ofstream(file) << text;
        const char* was = std::getenv("ALSA_CONFIG_PATH");
        if (was)
            m_was = was;
        const std::string base = was && *was ? std::string(was) : alsaTopLevelConfig().value_or("");
        ::setenv("ALSA_CONFIG_PATH", (base + ":" + file).c_str(), 1);
    }
    ~ExtraAlsaConfig()
    {
        if (m_was)
            ::setenv("ALSA_CONFIG_PATH", m_was->c_str(), 1);
        else
            ::unsetenv("ALSA_CONFIG_PATH");
    }
    ExtraAlsaConfig(const ExtraAlsaConfig&) = delete;
    ExtraAlsaConfig& operator=(const ExtraAlsaConfig&) = delete;

private:
    TempDir m_dir;
    std::optional<std::string> m_was;
};

struct ProgramRow {
    const char* name;
    std::string path;
};

void PrintTo(const ProgramRow& row, std::ostream* os) { *os << row.name; }

class ListDevices : public ::testing::TestWithParam<ProgramRow> {};

TEST_P(ListDevices, PrintsTheCapturePcmsOneALine)
{
    KORVELO_NEEDS_ALSA_CONFIG();
    const ExtraAlsaConfig extra(TestPcms);

    const auto run = runProcess(GetParam().path, {"--list-devices"}, 30.0);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto names = lines(run.out);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "default");
    EXPECT_TRUE(contains(names, "korvelo_listed")) << run.out;
    EXPECT_FALSE(contains(names, "korvelo_hidden")) << run.out;
    for (const auto& name : names) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }

    // What arecord lists, we list.
    const auto arecord = runProcess("arecord", {"-L"}, 30.0);
    if (arecord.exitCode == 0) {
        for (const auto& line : lines(arecord.out)) {
            if (!line.empty() && line[0] != ' ') {
                EXPECT_TRUE(contains(names, line)) << line << " is missing";
            }
        }
    }
}

std::vector<ProgramRow> programs()
{
    std::vector<ProgramRow> rows{{"Analyser", KORVELO_ANALYZE_PATH}};
#ifdef KORVELO_PROGRAM_PATH
    rows.push_back({"Tuner", KORVELO_PROGRAM_PATH});
#endif
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Programs, ListDevices, ::testing::ValuesIn(programs()),
                         [](const auto& row) { return std::string(row.param.name); });

// A listed name is one the capture opens.
TEST(ListDevices, TheAnalyserCapturesFromAListedName)
{
    KORVELO_NEEDS_ALSA_CONFIG();
    const ExtraAlsaConfig extra(TestPcms);
    const auto run = runProcess(KORVELO_ANALYZE_PATH,
                                {"--live", "--device", "korvelo_listed", "--seconds", "0.3"}, 30.0);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

} // namespace
} // namespace korvelo
