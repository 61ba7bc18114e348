// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound server of the test's own, for tests that stop or kill it: the
// shared server of the test run stays as it is. It is started by the same
// script (its path in KORVELO_SOUND_SERVER_SCRIPT, a compile definition), of
// the same kind as the shared one, in a folder of its own.

#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>

namespace korvelo::test {

class PrivateSoundServer {
public:
    PrivateSoundServer()
        : m_state(::testing::TempDir() + "korvelo-own-server-" + std::to_string(::getpid()) + "-"
                  + std::to_string(s_count++))
    {
    }
    ~PrivateSoundServer() { stop(); }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // False, with what the script said in error(), when it did not come up.
    bool start()
    {
        m_started = true;
        const std::string out = script("start");
        std::ifstream env(m_state + "/sound-server.env");
        for (std::string line; std::getline(env, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos)
                m_env[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (m_env.empty() || pid() <= 0) {
            m_error = "the private sound server did not start: " + out;
            return false;
        }
        return true;
    }

    void stop()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        m_saved.clear();
        if (m_started) {
            script("stop");
            std::error_code ignored;
            std::filesystem::remove_all(m_state, ignored);
        }
        m_started = false;
    }

    // The process its clients talk to.
    pid_t pid() const
    {
        std::ifstream in(m_state + "/sound-server.pid");
        long p = 0;
        in >> p;
        return static_cast<pid_t>(p);
    }

    // What a client needs to reach it (PULSE_SERVER, ALSA_CONFIG_PATH, ...).
    const std::map<std::string, std::string>& environment() const { return m_env; }

    // Points this process's later sound-server clients at it, until stop().
    void useInThisProcess()
    {
        for (const auto& [name, value] : m_env) {
            if (!m_saved.count(name)) {
                const char* old = std::getenv(name.c_str());
                m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            }
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

    const std::string& error() const { return m_error; }

private:
    std::string script(const char* command) const
    {
        std::string kind;
        if (const char* k = std::getenv("KORVELO_SOUND_SERVER_KIND"); k && *k)
            kind = std::string("KORVELO_SOUND_SERVER=") + k + " ";
        const std::string line =
            kind + "bash '" KORVELO_SOUND_SERVER_SCRIPT "' " + command + " '" + m_state + "' 2>&1";
        // The script's own bounds are shorter; this one only keeps a hung
        // script from holding the test.
        std::string out = run({"sh", "-c", line}, {}, std::chrono::seconds(60)).output;
        return out;
    }

    static inline int s_count = 0;
    const std::string m_state;
    std::map<std::string, std::string> m_env;
    std::map<std::string, std::optional<std::string>> m_saved;
    std::string m_error;
    bool m_started = false;
};

} // namespace korvelo::test
