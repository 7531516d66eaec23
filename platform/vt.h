#pragma once
// VT/xterm control sequences sent to the terminal.
