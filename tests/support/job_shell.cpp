/*
 * Starts a helper shell on a pseudo-terminal with the program under test as its job, and follows
 * the job through lines read from a named pipe. Construction has a fixed order: directory, pipe,
 * read end, shell, then the "started" report that carries the job's process number. After that
 * signals go straight to the job, while fg and bg are requests sent to the shell. Reading reports
 * also pumps the terminal and notes the job's end, which decides what the destructor kills.
 */
#include "support/job_shell.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro::test {

namespace {
using Clock = std::chrono::steady_clock;

std::string temporaryDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    path += "/kelvaro-jobs-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    return path;
}
}  // namespace

SessionOptions JobShell::shellOptions(const SessionOptions& job, const std::string& reports)
{
    SessionOptions shell = job;
    shell.program = KELVARO_TOOLS_DIR "/job_shell_tool";
    shell.arguments = {reports};
    // With signal 2 ignored the shell's arguments become: reports path, --ignore, 2, --, program,
    // its arguments.
    for (int s : job.ignoredSignals) {
        shell.arguments.push_back("--ignore");
        shell.arguments.push_back(std::to_string(s));
    }
    shell.arguments.push_back("--");
    shell.arguments.push_back(job.program);
    shell.arguments.insert(shell.arguments.end(), job.arguments.begin(), job.arguments.end());
    shell.ignoredSignals.clear();
    return shell;
}

JobShell::JobShell(SessionOptions options) : directory_(temporaryDirectory()), reportsPath_(directory_ + "/reports")
{
    if (::mkfifo(reportsPath_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    // Opened for reading first, without waiting, so the shell's open for
    // writing finds a reader.
    reports_ = ::open(reportsPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reports_ < 0) throw std::runtime_error("open reports");
    session_ = std::make_unique<PtySession>(shellOptions(options, reportsPath_));
    const std::string started = nextReport();
    // A timeout gives "", which fails this test too; "started 123" leaves "123" from position 8.
    if (started.rfind("started ", 0) != 0) throw std::runtime_error("the job shell did not start: " + started);
    job_ = static_cast<pid_t>(std::stol(started.substr(8)));
}

JobShell::~JobShell()
{
    // The job's process group is its own, so the session's kill of the shell's group does not
    // reach it.
    if (job_ > 0 && !jobEnded_) {
        ::kill(-job_, SIGKILL);
        ::kill(-job_, SIGCONT);
    }
    session_.reset();  // kills and reaps the shell
    if (reports_ >= 0) ::close(reports_);
    ::unlink(reportsPath_.c_str());
    ::rmdir(directory_.c_str());
}

void JobShell::signalJob(int signal)
{
    if (job_ > 0) ::kill(job_, signal);
}

void JobShell::fg() { ::kill(session_->pid(), SIGUSR1); }

void JobShell::bg() { ::kill(session_->pid(), SIGUSR2); }

std::string JobShell::nextReport(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // One read may bring several reports. They stay in pending_ and go out one per call,
        // before the deadline is looked at.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.rfind("exited ", 0) == 0 || line.rfind("killed ", 0) == 0) jobEnded_ = true;
            return line;
        }
        if (Clock::now() >= deadline) return "";
        pollfd p{reports_, POLLIN, 0};
        if (::poll(&p, 1, 5) > 0) {
            char buffer[256];
            const ssize_t got = ::read(reports_, buffer, sizeof buffer);
            if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
        }
        // The job's output keeps flowing meanwhile.
        if (session_) session_->pump();
    }
}

}  // namespace kelvaro::test
