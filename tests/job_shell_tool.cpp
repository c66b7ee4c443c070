// A shell's job control, and nothing else: runs one program as a job in the
// foreground of the terminal it is started on, the way an interactive shell
// does, so that stops by SIGTSTP really stop it (a terminal's session leader
// is an orphaned process group, where the kernel discards them).
//
//     job_shell_tool REPORTS [--ignore SIGNAL]... -- PROGRAM [ARGUMENT]...
//
// - The job gets a process group of its own, made the terminal's foreground
//   group; the signals given with --ignore start ignored, all others at
//   their defaults.
// - SIGUSR1 to the tool is `fg`: the job's group made the foreground again,
//   then continued. SIGUSR2 is `bg`: continued, the terminal left as it is.
// - When the job stops or ends, the tool takes the terminal back (its own
//   group the foreground), writes what a shell writes on the terminal
//   ("Stopped", or the signal's name such as "Terminated", on a line of its
//   own) and reports to the REPORTS file (a FIFO), one line each:
//   "started PID", "stopped SIGNAL", "exited CODE", "killed SIGNAL".
// - The tool ends when the job has ended. It never touches the terminal's
//   settings: what they are after a stop is what the job left.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int terminal = STDIN_FILENO;

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (written < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

[[noreturn]] void usage()
{
    std::fputs("usage: job_shell_tool REPORTS [--ignore SIGNAL]... -- PROGRAM [ARGUMENT]...\n", stderr);
    std::exit(2);
}

// In the job, before exec: its own group in the foreground, the signals as
// asked, nothing blocked.
[[noreturn]] void becomeTheJob(char** program, const std::vector<int>& ignored)
{
    ::setpgid(0, 0);
    ::tcsetpgrp(terminal, ::getpid());  // the shell's SIGTTOU is still ignored here
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) std::signal(s, SIG_DFL);
    for (int s : ignored) std::signal(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(program[0], program);
    std::perror("job_shell_tool: exec");
    _exit(127);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) usage();
    std::vector<int> ignored;
    int next = 2;
    for (; next < argc && std::strcmp(argv[next], "--") != 0; next += 2) {
        if (std::strcmp(argv[next], "--ignore") != 0 || next + 1 >= argc) usage();
        ignored.push_back(std::atoi(argv[next + 1]));
    }
    if (next + 1 >= argc) usage();
    char** program = argv + next + 1;

    const int reports = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    if (reports < 0) {
        std::perror("job_shell_tool: reports");
        return 2;
    }
    // As a shell: the terminal's job-control signals do not stop the shell,
    // and it may hand the terminal around from the background.
    for (int s : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT}) std::signal(s, SIG_IGN);
    sigset_t events;
    sigemptyset(&events);
    for (int s : {SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&events, s);
    sigprocmask(SIG_BLOCK, &events, nullptr);

    const pid_t job = ::fork();
    if (job < 0) return 2;
    if (job == 0) becomeTheJob(program, ignored);
    ::setpgid(job, job);
    ::tcsetpgrp(terminal, job);
    writeAll(reports, "started " + std::to_string(job) + "\n");

    for (;;) {
        const int event = sigwaitinfo(&events, nullptr);
        if (event == SIGUSR1) {
            ::tcsetpgrp(terminal, job);
            ::kill(-job, SIGCONT);
        } else if (event == SIGUSR2) {
            ::kill(-job, SIGCONT);
        } else if (event == SIGCHLD) {
            int status = 0;
            while (::waitpid(job, &status, WNOHANG | WUNTRACED) == job) {
                ::tcsetpgrp(terminal, ::getpgrp());
                if (WIFSTOPPED(status)) {
                    writeAll(STDOUT_FILENO, "\nStopped\n");
                    writeAll(reports, "stopped " + std::to_string(WSTOPSIG(status)) + "\n");
                } else if (WIFSIGNALED(status)) {
                    writeAll(STDOUT_FILENO, std::string("\n") + strsignal(WTERMSIG(status)) + "\n");
                    writeAll(reports, "killed " + std::to_string(WTERMSIG(status)) + "\n");
                    return 0;
                } else if (WIFEXITED(status)) {
                    writeAll(reports, "exited " + std::to_string(WEXITSTATUS(status)) + "\n");
                    return 0;
                }
            }
        }
    }
}
