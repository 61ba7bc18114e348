/*
 * Starts child programs with fork and exec, either to completion with both output streams
 * collected, or in the background. In a collected run the parent polls two pipes until both reach
 * end of file, sending an optional signal and enforcing the deadline from the same loop, and then
 * reaps the child for its status. A background child is tracked only by its pid, which is dropped
 * as soon as the child has been reaped.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace korvelo::test {

namespace {

// The argument vector execv wants: the program, then its arguments, then a
// null pointer. The pointers point into the strings held here, so it is
// neither copied nor moved.
class ArgumentVector {
public:
    ArgumentVector(const std::string& program, const std::vector<std::string>& args)
        : m_strings{program}
    {
        m_strings.insert(m_strings.end(), args.begin(), args.end());
        // Pointers are taken only once every string is in place: growing the vector moves the
        // strings, and a short string's characters may live inside the string object itself.
        for (auto& a : m_strings)
            m_pointers.push_back(a.data());
        m_pointers.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    char* const* get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

void closeBoth(int fds[2])
{
    close(fds[0]);
    close(fds[1]);
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         double timeoutSeconds)
{
    // Signal number 0 means no signal is sent, so the delay of 0.0 has no effect.
    return runProcessSignalled(program, args, 0, 0.0, timeoutSeconds);
}

ProcessResult runProcessSignalled(const std::string& program, const std::vector<std::string>& args,
                                  int signalNumber, double signalAfterSeconds,
                                  double timeoutSeconds)
{
    // Built before fork, so the child need not allocate memory between fork and exec.
    ArgumentVector argv(program, args);
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe(errPipe) != 0) {
        closeBoth(outPipe);
        throw std::runtime_error("pipe failed");
    }

    const pid_t pid = fork();
    if (pid < 0) {
        closeBoth(outPipe);
        closeBoth(errPipe);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        closeBoth(outPipe);
        closeBoth(errPipe);
        execv(program.c_str(), argv.get());
        // A failed exec shows up as exit code 127. _exit skips the exit handlers and stdio buffers
        // inherited from the parent.
        _exit(127);
    }
    // The parent must drop its write ends, or the reads below would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);

    ProcessResult result;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(timeoutSeconds));
    const auto signalAt = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(signalAfterSeconds));
    bool signalled = signalNumber == 0;
    std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (!signalled && now >= signalAt) {
            kill(pid, signalNumber);
            signalled = true;
        }
        // Truncated to whole milliseconds. The signal's wait gets 1 added so that poll doesn't
        // wake early: 0.4 ms left gives 0 + 1 = 1 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (!signalled) {
            left = std::min<long long>(
                left, std::chrono::duration_cast<std::chrono::milliseconds>(signalAt - now).count() + 1);
        }
        // Checked before poll, because a negative timeout would make it wait forever.
        if (now >= deadline) {
            kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            // One read per stream per turn; anything beyond 4096 bytes is reported again by the
            // next poll. A hangup can arrive with data still unread, so only a read returning 0 or
            // an error closes the stream.
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Descriptors are still open here only after a timeout.
    for (auto& fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& args)
{
    ArgumentVector argv(program, args);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        // Unlike the execv above, this searches PATH when the name has no slash.
        execvp(program.c_str(), argv.get());
        _exit(127);
    }
    m_pid = pid;
}

bool BackgroundProcess::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // The child is now reaped and its pid may be reused, so stop() must not signal it.
        m_pid = -1;
        return false;
    }
    return true;
}

void BackgroundProcess::stop()
{
    // Makes a second stop() harmless, as when the destructor follows an explicit call; kill with
    // pid -1 would signal every process the caller may signal.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

} // namespace korvelo::test
