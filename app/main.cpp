// The process entry: the locale decides the display encoding; everything else
// is the top-level driver's.
#include <clocale>

#include "interpreter/dialogue/driver.h"

int main() {
    std::setlocale(LC_ALL, "");
    pellith::interpreter::runTopLevel();
}
