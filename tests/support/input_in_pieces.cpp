#include "support/input_in_pieces.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/pty_session.h"

namespace kelvaro::test {

std::string runWithInputInPieces(const std::string& input, std::size_t pieceSize)
{
    static int runs = 0;  // each run its own output file
    int in[2];
    if (::pipe(in) != 0) return "(no pipe)";
    const std::string outputPath = ::testing::TempDir() + "kelvaro-pieces-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(++runs) + "-output";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_addclose(&actions, in[1]);
    ::posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no controlling terminal, as in a batch job
    std::string program = KELVARO_BINARY;
    char* argv[] = {program.data(), nullptr};
    std::string term = "TERM=xterm-256color", lang = "LANG=C.UTF-8";
    char* envp[] = {term.data(), lang.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    if (spawned != 0) return "(not started)";
    ::signal(SIGPIPE, SIG_IGN);  // the program may end before all is written
    const auto giveUp = std::chrono::steady_clock::now() + defaultTimeout;
    for (std::size_t at = 0; at < input.size() && std::chrono::steady_clock::now() < giveUp; at += pieceSize) {
        const std::size_t size = std::min(pieceSize, input.size() - at);
        if (::write(in[1], input.data() + at, size) != ssize_t(size)) break;
        int unread = 1;
        while (::ioctl(in[1], FIONREAD, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(in[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string output;
    if (std::FILE* f = std::fopen(outputPath.c_str(), "rb")) {
        char block[4096];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) output.append(block, got);
        std::fclose(f);
    }
    std::remove(outputPath.c_str());
    if (!ExitStatus::fromWaitStatus(status).exitedWith(0))
        output += std::string("(").append(ExitStatus::fromWaitStatus(status).describe()).append(")");
    return output;
}

}  // namespace kelvaro::test
