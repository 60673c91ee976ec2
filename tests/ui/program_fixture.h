#pragma once
// A started program in a temporary program folder, driven through a test host.

#include <gtest/gtest.h>

#include <memory>

#include "support/temp_dir.h"
#include "support/test_host.h"
#include "ui/program.h"

namespace zarp {

class ProgramFixture : public ::testing::Test {
protected:
    TempDir dir;
    TestHost host;
    std::unique_ptr<Program> program;
    void SetUp() override {
        program = std::make_unique<Program>(host, dir.str());
        ASSERT_TRUE(program->start());
    }
    Tf1* f1() { return program->mainWindow(); }
    TLSform* ls() { return program->detectorView(); }
};

}  // namespace zarp
