// A test suite whose tests share one running kestrelview with the real
// decoder (started once per suite: each start costs a process and a port).
#pragma once

#include <gtest/gtest.h>

#include "harness.h"

namespace kvtest {

class RealDecoderSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host_ = new Host({}, false); }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
    }
    static inline Host* host_ = nullptr;
};

}  // namespace kvtest
