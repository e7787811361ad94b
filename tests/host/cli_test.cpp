// The command line of the real executable.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "harness.h"

namespace {
struct RunResult {
    int code;
    std::string err;
};
RunResult run(const std::string& args) {
    std::string cmd = "XDG_CACHE_HOME=$(mktemp -d) '" + kvtest::binDir() + "/kestrelview' " + args + " 2>&1 </dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = ::pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}
}  // namespace

TEST(CommandLine, ExitCodes) {
    RunResult help = run("-h");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.err.find("  -addr string\n    \tlisten address (default: random local port)"), std::string::npos);
    RunResult bad = run("-bogus");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("flag provided but not defined: -bogus"), std::string::npos);
    RunResult port = run("-no-window -addr 256.0.0.1:1");
    EXPECT_EQ(port.code, 1);
    EXPECT_NE(port.err.find("Неуспешно стартиране на локалния сървър: "), std::string::npos);
}
