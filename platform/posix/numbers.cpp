/*
 * Parses through a "C" locale object made on the first call and kept for later ones.
 */
#include "platform/numbers.h"

#include <locale.h>
#include <stdlib.h>

namespace pellith::platform {

double parseDoubleC(const char* text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (cLocale == locale_t{}) return strtod(text, nullptr);
    return strtod_l(text, nullptr, cLocale);
}

}  // namespace pellith::platform
