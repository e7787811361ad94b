// A test suite whose tests share one running kestrelview with the real
// decoder (started once per suite: each start costs a process and a port).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "harness.h"

namespace kvtest {

class RealDecoderSuite : public ::testing::Test {
protected:
    // A start under wine that printed no address (seen once in a fresh wine
    // prefix) is reported and tried once more.
    static void SetUpTestSuite() {
        host_ = new Host({}, false);
        if (!host_->ok() && underWine()) {
            std::fprintf(stderr, "kvtest: kestrelview.exe did not start: %s; starting it once more\n",
                         host_->startFailure().c_str());
            delete host_;
            host_ = new Host({}, false);
        }
    }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
    }
    static inline Host* host_ = nullptr;
};

}  // namespace kvtest
