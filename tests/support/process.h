// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tests' one process runner: the programs under test, the sound
// server's command-line clients and the players. Every wait is bounded and
// a Process ends its child on destruction, so a test ends all it starts.

#include "tests/support/tempdir.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace korvelo::test {

// Changes to the inherited environment: a value sets, nullopt removes.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct ExitStatus {
    bool exited = false;      // ended by exit(); code is valid
    int code = 0;
    bool signalled = false;   // ended by a signal; signal is valid
    int signal = 0;
    std::string describe() const;
};

class Process final {
public:
    // Starts argv[0] (a path, or a name looked up in PATH). stdout goes to
    // logPath when given, else to /dev/null; stderr goes to errPath when
    // given, else where stdout goes. stdin is a pipe when pipeStdin is
    // true (see writeStdin), else /dev/null.
    static Process start(const std::vector<std::string>& argv, const EnvChanges& env = {},
                         const std::string& logPath = {}, bool pipeStdin = false,
                         const std::string& errPath = {});

    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Ends (SIGTERM, then SIGKILL after 3 s) and reaps a child still
    // running, so no test leaves one behind.
    ~Process();

    pid_t pid() const { return m_pid; }
    bool running();
    void signal(int sig);
    // Waits for the end; nullopt when it is still running after the timeout.
    std::optional<ExitStatus> wait(std::chrono::milliseconds timeout);
    // Ends the child now (as the destructor does).
    void stop() { killAndReap(); }
    // Writes all of data to the child's stdin; false when the pipe broke.
    bool writeStdin(const void* data, std::size_t size);
    void closeStdin();
    std::string log() const;

private:
    void killAndReap();

    pid_t m_pid = -1;
    int m_stdin = -1;
    std::string m_logPath;
    std::optional<ExitStatus> m_status;
};

struct CommandResult {
    ExitStatus status;
    bool timedOut = false;  // killed after the timeout
    std::string output;     // stdout and stderr together
    bool ok() const { return status.exited && status.code == 0; }
};

// Runs a command to its end (killed after the timeout) and collects its output.
CommandResult run(const std::vector<std::string>& argv, const EnvChanges& env = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A tool's run with its two output streams kept apart.
struct ProcessResult {
    int exitCode = -1;     // -1 when killed by a signal or timed out
    int signal = 0;        // the signal that ended it, 0 if it exited
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs program with args; kills it and reports timedOut after timeoutSeconds.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         double timeoutSeconds = 60.0);

// As runProcess, and sends signalNumber once signalAfterSeconds have passed.
ProcessResult runProcessSignalled(const std::string& program, const std::vector<std::string>& args,
                                  int signalNumber, double signalAfterSeconds,
                                  double timeoutSeconds = 60.0);

// The stdout of a shell command line, its trailing newlines and spaces cut:
// for the sound server's command-line clients. Empty when it cannot run or
// does not end within the timeout.
std::string commandOutput(const std::string& command,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Environment variable or empty.
std::string envOr(const char* name, const std::string& fallback = {});

} // namespace korvelo::test
