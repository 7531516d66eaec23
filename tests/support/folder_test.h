#pragma once
// A test in a fresh folder of its own under /tmp, removed after it, and the
// files it writes there.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_runner.h"

namespace pellith::harness {

class FolderTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = makeTempDir(); }
    void TearDown() override { removeTree(dir_); }
    // Writes the file into the folder; its path.
    std::string file(const std::string& name, const std::string& bytes) {
        writeFile(dir_ + "/" + name, bytes);
        return dir_ + "/" + name;
    }
    std::string dir_;
};

}  // namespace pellith::harness
