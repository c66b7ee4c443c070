#pragma once
// The waits for input that both sources of keys make: for the keyboard or a
// pipe, woken by a repaint request.
#include <chrono>

namespace kelvaro {

// The milliseconds left until deadline, rounded up: a wait given the time
// left never ends before the deadline.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline);

// Whether fd has something to read (or its end, or an error) now.
bool readableNow(int fd);

enum class Waited { readable, timedOut, woken, failed };

// Empties the wake pipe, which never blocks: EAGAIN is its end.
void drain(int wakeFd);

// Waits up to timeoutMs (-1: as long as it takes) for fd, or for a repaint
// request (a signal, or the byte it left in the wake pipe when it came just
// before the wait; wakeFd -1 for none). failed: the wait itself failed, with
// errno saying why.
Waited waitForInput(int fd, int wakeFd, int timeoutMs);

}  // namespace kelvaro
