// The process entry: the locale decides the display encoding; everything else
// is the top-level driver's, which runs the program on the fastest engine.
#include <clocale>

#include "interpreter/dialogue/driver.h"
#include "interpreter/engine/run.h"

int main() {
    std::setlocale(LC_ALL, "");
    pellith::interpreter::runTopLevel(&pellith::interpreter::runProgram);
}
