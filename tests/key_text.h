#pragma once
// Keys as text, "(name,byte,modifier)" each, so that a failed comparison of
// two key lists shows both.
#include <string>
#include <vector>

#include "platform/vt_keys.h"

namespace pellith {

inline std::string describe(const std::vector<platform::Key>& keys) {
    std::string s;
    for (const platform::Key& k : keys)
        s += "(" + std::to_string(static_cast<int>(k.name)) + "," +
             std::to_string(static_cast<int>(k.byte)) + "," +
             std::to_string(static_cast<int>(k.modifier)) + ")";
    return s;
}

}  // namespace pellith
