// The command line of the real executable.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "harness.h"

namespace {
struct RunResult {
    int code;
    std::string err;  // standard output and error
    std::string log;  // the log of the run's private data folder
};
// Gives each run a new data folder, so the log it returns holds that run's lines alone. Both
// output streams go into one pipe and end up in err.
RunResult run(const std::string& args) {
    // Has to be a writable array, because mkdtemp replaces the six X's in place with the name it
    // made.
    char tmpl[] = "/tmp/kvcli-XXXXXX";
    const std::string data = ::mkdtemp(tmpl) ? tmpl : "/tmp";
    std::string cmd = kvtest::programCommand("kestrelview", data) + " " + args + " 2>&1 </dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    // Waits for the program to end, so the log is complete when it is opened below.
    int st = ::pclose(p);
    std::ifstream logFile(data + "/Kestrelview/kestrelview.log", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    // If mkdtemp failed, the data folder is /tmp itself, which must not be deleted.
    if (data != "/tmp") (void)!std::system(("rm -rf '" + data + "'").c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, kvtest::unixLines(out), log};
}
}  // namespace

// Separates a malformed command line, which ends with 2 and a usage text, from a well-formed one
// whose server cannot start, which ends with 1.
TEST(CommandLine, ExitCodes) {
    RunResult help = run("-h");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.err.find("  -addr string\n    \tlisten address (default: random local port)"), std::string::npos);
    RunResult bad = run("-bogus");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("flag provided but not defined: -bogus"), std::string::npos);
    // A port beyond 65535 is a malformed command line, not a port modulo 65536.
    RunResult range = run("-no-window -addr 127.0.0.1:99999");
    // Taken modulo 65536, 99999 would become the usable port 34463 and the server would start on
    // it.
    EXPECT_EQ(range.code, 2);
    EXPECT_NE(range.err.find("invalid value \"127.0.0.1:99999\" for flag -addr: port out of range 0-65535\nUsage of "),
              std::string::npos)
        << range.err;
    RunResult port = run("-no-window -addr 256.0.0.1:1");
    // The address gets past the reading of the flags, though 256 is too large for a part of an
    // IPv4 address; it fails when the server starts, hence 1 and not 2.
    EXPECT_EQ(port.code, 1);
    // A message box on Windows, standard error here; the log on both.
    EXPECT_NE((kvtest::underWine() ? port.log : port.err).find("Неуспешно стартиране на локалния сървър: "),
              std::string::npos);
}

TEST(CommandLine, TakenPortSaysSoInPlainWords) {
    boost::asio::io_context ioc;
    // Port 0 lets the system choose a free port. The acceptor must live until the run is over,
    // because it is what keeps the port taken.
    boost::asio::ip::tcp::acceptor taken(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string addr = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    RunResult r = run("-no-window -addr " + addr);
    EXPECT_EQ(r.code, 1);
    // Standard error where there is no dialog; the log everywhere.
    const std::string want =
        "Неуспешно стартиране на локалния сървър: listen tcp " + addr + ": bind: the address is in use";
    // The line break right after the text shows that the message ends there, with no system error
    // text added.
    EXPECT_NE(r.log.find(want + "\n"), std::string::npos) << r.log;
    if (!kvtest::underWine()) {
        EXPECT_NE(r.err.find(want + "\n"), std::string::npos) << r.err;
    }
    for (const char* leak : {"system:", ".hpp", "Unknown error"}) EXPECT_EQ(r.log.find(leak), std::string::npos) << r.log;
}
