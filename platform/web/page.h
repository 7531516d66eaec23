#pragma once
// What the browser build asks of the page around it: the functions of
// page_library.js, which the worker's script (web/page/core-worker.js) backs
// with messages to and from the page. The functions marked "sleeps" give the
// browser's event loop its turn until they return.

#include <cstddef>
#include <cstdint>

extern "C" {

// Sends bytes to the page's terminal.
void pellith_page_write(const char* bytes, std::size_t length);
// Sleeps until at most `limit` bytes sent are still waiting to be shown.
void pellith_page_wait_shown(std::size_t limit);
// Bytes sent and not shown yet.
std::size_t pellith_page_unshown();

// Keys typed on the page, as the bytes a terminal sends for them.
std::size_t pellith_page_keys_waiting();
std::size_t pellith_page_take_keys(uint8_t* to, std::size_t capacity);
// Sleeps until a key byte is waiting or ms have passed.
void pellith_page_wait_keys(int ms);
// The key wait that takes any key begins (see keyWaitBegins in platform/tty.h).
void pellith_page_key_wait();
// Sleeps ms milliseconds.
void pellith_page_sleep(int ms);

// Sounds the page's bell and shows it (a BEL written to the terminal does
// the same).
void pellith_page_bell();
}
