// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs other programs for the tests and collects how they ended and what they wrote.
// Process::start forks and executes; the Process it returns owns the child and the write end of
// its stdin, and ends a child still running when it is destroyed. running() takes the exit status
// without blocking, and wait() and signal() go through it. The functions at the end send the
// output to files in a temporary folder and read them back after the wait.
extern char** environ;

namespace korvelo::test {

namespace {

// Starts from this process's own variables, then applies the changes: a value sets or replaces a
// variable, an empty optional removes it.
std::vector<std::string> buildEnvironment(const EnvChanges& changes)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> out;
    out.reserve(vars.size());
    for (const auto& [name, value] : vars)
        out.push_back(name + "=" + value);
    return out;
}

// The pointers lead into the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged. The null at the end tells exec where the list stops.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

ExitStatus decode(int status)
{
    ExitStatus s;
    if (WIFEXITED(status)) {
        s.exited = true;
        s.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        s.signalled = true;
        s.signal = WTERMSIG(status);
    }
    return s;
}

} // namespace

std::string ExitStatus::describe() const
{
    if (exited)
        return "exit status " + std::to_string(code);
    if (signalled)
        return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "unknown end";
}

Process Process::start(const std::vector<std::string>& argv, const EnvChanges& env,
                       const std::string& logPath, bool pipeStdin, const std::string& errPath)
{
    if (argv.empty())
        throw std::invalid_argument("Process::start: empty command");
    std::vector<std::string> args = argv;
    // Built before the fork so that the child need not allocate: another thread could hold the
    // allocator's lock at that moment, and the child would wait for it forever.
    std::vector<std::string> envStrings = buildEnvironment(env);
    auto argp = pointers(args);
    auto envp = pointers(envStrings);

    int inPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipe's original ends out of the new program. The copy that dup2 puts
    // on descriptor 0 loses the flag and stays open.
    if (pipeStdin && pipe2(inPipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    // Exec failures come back through this pipe; it closes on a good exec.
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // Own process group, so a terminal's Ctrl+C reaches the test only.
        setpgid(0, 0);
        const int in = pipeStdin ? inPipe[0] : open("/dev/null", O_RDONLY);
        const int out = logPath.empty() ? open("/dev/null", O_WRONLY)
                                        : open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Without an errPath both streams share one descriptor, so they land in the same log in
        // the order written.
        const int err = errPath.empty() ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        ::signal(SIGPIPE, SIG_DFL);
        execvpe(argp[0], argp.data(), envp.data());
        const int execErr = errno;
        (void)!write(errPipe[1], &execErr, sizeof execErr);
        // Unlike exit, this runs no exit handlers and flushes no stdio buffers, which are copies
        // of the parent's and would be written twice.
        _exit(127);
    }
    // While the parent held this end open, the read below would never see the end of the pipe
    // after a good exec.
    close(errPipe[1]);
    if (pipeStdin)
        close(inPipe[0]);
    int childErr = 0;
    const ssize_t got = read(errPipe[0], &childErr, sizeof childErr);
    close(errPipe[0]);
    // A whole int is the errno of a failed exec; a good exec gives 0 bytes. The child is reaped
    // here because no Process owns it yet.
    if (got == static_cast<ssize_t>(sizeof childErr)) {
        waitpid(pid, nullptr, 0);
        if (pipeStdin)
            close(inPipe[1]);
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(childErr));
    }

    Process p;
    p.m_pid = pid;
    p.m_stdin = pipeStdin ? inPipe[1] : -1;
    p.m_logPath = logPath;
    return p;
}

Process::Process(Process&& other) noexcept
    : m_pid(other.m_pid), m_stdin(other.m_stdin), m_logPath(std::move(other.m_logPath)),
      m_status(other.m_status)
{
    // With both at -1, the destructor of other neither ends the child nor closes the pipe that now
    // belong here.
    other.m_pid = -1;
    other.m_stdin = -1;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        killAndReap();
        m_pid = other.m_pid;
        m_stdin = other.m_stdin;
        m_logPath = std::move(other.m_logPath);
        m_status = other.m_status;
        other.m_pid = -1;
        other.m_stdin = -1;
    }
    return *this;
}

Process::~Process() { killAndReap(); }

// Closing stdin first lets a child that reads to the end of its input finish by itself. SIGKILL
// cannot be caught, so the blocking waitpid after it gets its child. A child with a status is
// already reaped and is left alone.
void Process::killAndReap()
{
    closeStdin();
    if (m_pid > 0 && !m_status) {
        // A polite end first: the tuner then puts the user's mute switch
        // back even when a test gives up on it half-way.
        ::kill(m_pid, SIGTERM);
        if (!wait(std::chrono::seconds(3))) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    m_pid = -1;
}

// The call that finds the child ended also reaps it and keeps the status. Later calls answer from
// m_status, since the system may have given the pid to another process by then.
bool Process::running()
{
    if (m_pid <= 0 || m_status)
        return false;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_status = decode(status);
        return false;
    }
    return true;
}

void Process::signal(int sig)
{
    if (running())
        ::kill(m_pid, sig);
}

// Looks every 10 ms, and at the child before the clock, so a timeout of 0 still reports a child
// that has ended. On a timeout the child goes on running; ending it is up to the caller.
std::optional<ExitStatus> Process::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

bool Process::writeStdin(const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0 && m_stdin >= 0) {
        const ssize_t n = ::write(m_stdin, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A pipe can take fewer bytes than offered, so the loop goes on with the rest.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return size == 0;
}

void Process::closeStdin()
{
    if (m_stdin >= 0) {
        close(m_stdin);
        m_stdin = -1;
    }
}

std::string Process::log() const
{
    if (m_logPath.empty())
        return {};
    std::ifstream in(m_logPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CommandResult run(const std::vector<std::string>& argv, const EnvChanges& env,
                  std::chrono::milliseconds timeout)
{
    TempDir dir("korvelo-run");
    const std::string logPath = dir.file("output");
    CommandResult result;
    Process p = Process::start(argv, env, logPath);
    auto status = p.wait(timeout);
    if (!status) {
        p.signal(SIGKILL);
        status = p.wait(std::chrono::seconds(5));
        result.timedOut = true;
        result.output = "(killed after the timeout)\n";
    }
    result.status = status.value_or(ExitStatus{});
    // Appended, so that after a timeout the note stands before whatever the program had written.
    result.output += p.log();
    return result;
}

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::chrono::milliseconds millis(double seconds)
{
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         double timeoutSeconds)
{
    return runProcessSignalled(program, args, 0, 0.0, timeoutSeconds);
}

// The delay of the signal counts towards the timeout: with 2 and 10 seconds, the signal goes out
// after 2 and about 8 remain. A signalNumber of 0 sends none.
ProcessResult runProcessSignalled(const std::string& program, const std::vector<std::string>& args,
                                  int signalNumber, double signalAfterSeconds,
                                  double timeoutSeconds)
{
    TempDir dir("korvelo-run");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    Process p;
    try {
        p = Process::start(argv, {}, dir.file("out"), false, dir.file("err"));
    } catch (const std::runtime_error& e) {
        // As a shell reports a program it cannot run.
        ProcessResult missing;
        missing.exitCode = 127;
        missing.err = e.what();
        return missing;
    }
    const auto started = std::chrono::steady_clock::now();
    std::optional<ExitStatus> status;
    if (signalNumber != 0) {
        status = p.wait(millis(std::min(signalAfterSeconds, timeoutSeconds)));
        if (!status)
            p.signal(signalNumber);
    }
    ProcessResult result;
    if (!status) {
        const auto left = millis(timeoutSeconds)
            - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // Time already used up can make left negative; 0 still gives one last look at the child.
        status = p.wait(std::max(left, std::chrono::milliseconds(0)));
    }
    if (!status) {
        p.signal(SIGKILL);
        status = p.wait(std::chrono::seconds(5));
        result.timedOut = true;
    }
    // A program that exits by itself just before the SIGKILL still counts as timed out, and its
    // exit code is not passed on.
    if (status && status->exited && !result.timedOut)
        result.exitCode = status->code;
    else if (status && status->signalled)
        result.signal = status->signal;
    result.out = readFile(dir.file("out"));
    result.err = readFile(dir.file("err"));
    return result;
}

// p is destroyed before dir, so a command that outlasts the timeout is ended before its folder
// object goes. Its partial output is dropped and the result is empty.
std::string commandOutput(const std::string& command, std::chrono::milliseconds timeout)
{
    TempDir dir("korvelo-command");
    Process p = Process::start({"sh", "-c", command}, {}, dir.file("out"), false, dir.file("err"));
    const auto status = p.wait(timeout);
    // What the command says on stderr is for the reader of the test's log.
    if (const std::string err = readFile(dir.file("err")); !err.empty())
        std::cerr << err;
    if (!status) {
        std::cerr << "(" << command << ": killed after " << timeout.count() << " ms)\n";
        return {};
    }
    std::string out = readFile(dir.file("out"));
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The fallback stands in for an unset variable only; one set to nothing gives an empty string.
std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

} // namespace korvelo::test
