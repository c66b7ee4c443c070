#pragma once
// A program run as a job under a shell on a pseudo-terminal (the
// job_shell_tool): in a process group of its own that is the terminal's
// foreground group, under a parent in the same session, so that a stop by
// SIGTSTP really stops it, and `fg` and `bg` act as a shell's do.
//
//     JobShell shell(programOptions());
//     ASSERT_TRUE(shell.session().waitForRow(18, "?"));
//     shell.signalJob(SIGTSTP);
//     ASSERT_EQ(shell.nextReport(), "stopped 20");
//     shell.fg();
#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/pty_session.h"

namespace kelvaro::test {

class JobShell {
public:
    // options.program and its arguments become the job; ignoredSignals are
    // ignored in the job only. The rest (size, environment) is the terminal's.
    explicit JobShell(SessionOptions options);
    ~JobShell();
    JobShell(const JobShell&) = delete;
    JobShell& operator=(const JobShell&) = delete;

    // The terminal, with the shell as its program.
    PtySession& session() { return *session_; }
    pid_t jobPid() const { return job_; }
    // A signal sent to the job from outside, as by kill.
    void signalJob(int signal);
    // The shell's fg (the job's group made the foreground, then continued)
    // and bg (continued, the terminal left to the shell).
    void fg();
    void bg();
    // The shell's next report on the job ("stopped 20", "exited 0",
    // "killed 15"), reading the terminal meanwhile; "" at the timeout.
    std::string nextReport(std::chrono::milliseconds timeout = defaultTimeout);

private:
    static SessionOptions shellOptions(const SessionOptions& job, const std::string& reports);

    std::string directory_;
    std::string reportsPath_;
    int reports_ = -1;
    std::string pending_;  // report bytes read, not yet a whole line
    std::unique_ptr<PtySession> session_;
    pid_t job_ = -1;
    bool jobEnded_ = false;  // reported ended: its group may be gone, its number taken again
};

}  // namespace kelvaro::test
