/*
 * Parses a double under a "C" locale created once, or under the current locale if creation fails.
 */
#include "platform/numbers.h"

#include <locale.h>
#include <stdlib.h>

namespace pellith::platform {

double parseDoubleC(const char* text) {
    static const _locale_t cLocale = _create_locale(LC_ALL, "C");
    if (cLocale == nullptr) return strtod(text, nullptr);
    return _strtod_l(text, nullptr, cLocale);
}

}  // namespace pellith::platform
