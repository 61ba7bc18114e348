#pragma once
// Child processes for the end-to-end tests: the tuner itself and the sound
// server's command-line clients.

#include "tests/support/tempdir.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace korvelo::e2e {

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
    // Starts argv[0] (a path, or a name looked up in PATH). stdout and
    // stderr go to logPath when given, else to /dev/null. stdin is a pipe
    // when pipeStdin is true (see writeStdin), else /dev/null.
    static Process start(const std::vector<std::string>& argv, const EnvChanges& env = {},
                         const std::string& logPath = {}, bool pipeStdin = false);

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
    std::string output;  // stdout and stderr together
    bool ok() const { return status.exited && status.code == 0; }
};

// Runs a command to its end (killed after the timeout) and collects its output.
CommandResult run(const std::vector<std::string>& argv, const EnvChanges& env = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Environment variable or empty.
std::string envOr(const char* name, const std::string& fallback = {});

// The tests' one temporary folder.
using test::TempDir;

} // namespace korvelo::e2e
