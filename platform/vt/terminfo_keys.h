#pragma once
// The terminal's own description of its keys, from the terminfo entry of
// $TERM: the sequences its keys send, as a table for the key decoder, and the
// sequences that switch its keypad-transmit mode on and off. The key
// sequences of an entry are those the terminal sends in that mode, which is
// why the program switches it on while it runs.

#include <string>

#include "platform/vt/keys.h"

namespace pellith::platform {

struct TerminfoKeys {
    bool found = false;     // the database has an entry for the terminal type
    std::string keypadOn;   // smkx; empty when the entry has none (or none both
    std::string keypadOff;  // rmkx   plain enough to send)
    KeyTable keys;          // the named keys the entry describes
};

// Reads the entry of terminal type `term`; nothing is found for a null or
// empty name. Writes nothing, whatever the database holds.
TerminfoKeys readTerminfoKeys(const char* term);

// The entry of $TERM, read on first use.
const TerminfoKeys& terminalKeys();

}  // namespace pellith::platform
