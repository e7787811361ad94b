// A program that a test's Host stops and that then reports leaks fails the
// test that ran it.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

const bool kInstalled = [] {
    kvtest::stopFailureHook() = [](const std::string& what) { ADD_FAILURE() << what; };
    return true;
}();

}  // namespace
