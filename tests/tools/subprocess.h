#pragma once
// Running a tool as the user would, capturing both output streams.

#include <string>
#include <vector>

namespace korvelo::test {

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

// A program left running in the background (its output discarded) until
// stop() or destruction, which end it with SIGTERM and reap it.
class BackgroundProcess {
public:
    BackgroundProcess(const std::string& program, const std::vector<std::string>& args);
    ~BackgroundProcess() { stop(); }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    bool running();
    void stop();

private:
    int m_pid = -1;
};

} // namespace korvelo::test
