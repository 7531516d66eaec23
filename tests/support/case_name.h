#pragma once
// Parameterised cases by name: each case struct has a `name`, which names
// its test (CaseName, the last argument of INSTANTIATE_TEST_SUITE_P) and is
// what its PrintTo prints, so that GoogleTest's output and CTest's list show
// the same readable, stable name instead of the case's bytes.

#include <gtest/gtest.h>

#include <string>

namespace pellith {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace pellith
