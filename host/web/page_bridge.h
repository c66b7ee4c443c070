#pragma once
// The calls into the page that holds the terminal (page_library.js): the
// only way out of the program in a browser.
#include <cstddef>

extern "C" {
// Shows bytes on the page's terminal, as a terminal would take them.
void kelvaro_page_write(const char* bytes, std::size_t count);
// Waits until the page has keys queued, or timeoutMs have passed (-1: as
// long as it takes); the browser runs meanwhile. Returns the number of
// bytes queued.
int kelvaro_page_wait(int timeoutMs);
// Moves up to capacity queued bytes into bytes; returns how many.
std::size_t kelvaro_page_take(char* bytes, std::size_t capacity);
// Throws away the queued bytes.
void kelvaro_page_discard();
}
