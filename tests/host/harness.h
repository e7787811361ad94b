// Starts the real kestrelview -no-window with a private data folder and the
// stand-in decoder, and talks HTTP to it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;                            // gunzipped when it came compressed
    bool gzipped = false;
    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? "" : it->second;
    }
};

// The "detail" text of a JSON error answer, or a note saying what came instead.
std::string errorDetail(const Reply& r);

struct Upload {
    std::string field;
    std::string fileName;
    std::string data;
};

// Called when a program stopped by its Host ends badly (a sanitized build
// that found leaks); the test programs make it a test failure.
std::function<void(const std::string&)>& stopFailureHook();

class Host {
public:
    // extraEnv: NAME=value entries added to the environment (an
    // XDG_CACHE_HOME among them replaces the run's own); dataBelow: the
    // user's cache (or local application-data) folder lies this far below
    // the private folder of the run; extraArgs: more flags after -no-window.
    explicit Host(std::vector<std::string> extraEnv = {}, bool fakeDecoder = true, const std::string& dataBelow = "",
                  std::vector<std::string> extraArgs = {});
    ~Host();
    Host(const Host&) = delete;

    bool ok() const { return !url_.empty(); }
    // Why ok() is false: what the program printed instead of its address.
    const std::string& startFailure() const { return startFailure_; }
    const std::string& url() const { return url_; }
    const std::string& token() const { return token_; }
    const std::string& dataDir() const { return dataDir_; }
    pid_t pid() const { return pid_; }
    // Waits for the program to end by itself; its wait status.
    int waitExit();
    // Asks the program to stop (SIGTERM) and waits for it; killed when it
    // does not end within 10 s, and under wine.
    void stop();

    // A request with the access cookie unless withCookie is false.
    Reply get(const std::string& target, bool withCookie = true,
              std::vector<std::pair<std::string, std::string>> headers = {});
    Reply request(const std::string& method, const std::string& target, const std::string& body,
                  std::vector<std::pair<std::string, std::string>> headers, bool withCookie = true);
    Reply upload(const std::string& target, const std::vector<Upload>& files,
                 std::vector<std::pair<std::string, std::string>> headers = {});

    std::string readLog() const;
    // Sends raw bytes and reads until `until` shows up or timeoutMs pass.
    std::string raw(const std::string& data, const std::string& until, int timeoutMs);
    const std::string& hostPort() const { return hostPort_; }

private:
    // Starts the program and reads its address; false with startFailure_ set.
    bool start(std::vector<std::string> env, std::vector<std::string> extraArgs);
    std::string hostPort_, url_, token_, base_, dataDir_, startFailure_;
    pid_t pid_ = -1;
};

// A connection that stays open until destroyed.
class RawClient {
public:
    explicit RawClient(const std::string& hostPort);
    ~RawClient();
    // Sends data and reads until `until` shows up, the server closes the
    // connection (closed() is then true) or timeoutMs pass.
    std::string exchange(const std::string& data, const std::string& until, int timeoutMs);
    bool connected() const;
    bool closed() const;

private:
    struct Impl;
    Impl* impl_;
};

// The Windows build under wine: KV_WINE_BIN names the folder of its
// programs (WINEPREFIX a private prefix). Host and programCommand then start
// the .exe files through wine, with the data folder and the stand-in decoder
// given in Windows form.
bool underWine();
// A path of this machine as the program under test sees it.
std::string hostPath(const std::string& unixPath);
// Shell words that start the program under test `name` (kestrelview,
// dddparser) with its private data folder below dataBase.
std::string programCommand(const std::string& name, const std::string& dataBase);
// Text the program under test wrote to a pipe, with "\r\n" as "\n" under
// wine (a Windows program's text streams end their lines so).
std::string unixLines(std::string text);
// The folder of the programs under test.
std::string programDir();

std::string multipartBody(const std::vector<Upload>& files, const std::string& boundary);
std::string gunzip(const std::string& data);
std::string binDir();
// Children of pid still present (zombies included).
std::vector<pid_t> childrenOf(pid_t pid);

}  // namespace kvtest
