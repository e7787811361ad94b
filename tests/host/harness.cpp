/*
 * Runs the real program for the tests, natively or under wine, and talks to it over loopback.
 * Building a Host gathers an environment around a scratch data folder and passes it to start(),
 * which spawns the program and takes host, port and token from the first line it prints. The HTTP
 * helpers depend on those three, so they work only after a start that succeeded. Ordinary requests
 * go through Beast, while RawClient sends bytes as they are for framing that Beast would not
 * produce. The process id is shared by start(), stop() and waitExit(), and is -1 once the process
 * is reaped.
 */
#include "harness.h"

#include "common/json.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kvtest {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::string binDir() { return KV_BIN_DIR; }

namespace {

// A variable that is set but empty counts as unset, so an empty KV_WINE_BIN means a native run.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string wineLoader() { return envOr("KV_WINE", "/usr/lib/wine/wine64"); }

// Quotes for the shell; the text must not hold a single quote itself, as none is escaped.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// What a program under wine needs of the environment besides WINEPREFIX: quiet
// logs, and UTF-8 for the names it is given.
std::vector<std::string> wineEnv() {
    return {"WINEDEBUG=-all", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
}

}  // namespace

bool underWine() { return !envOr("KV_WINE_BIN", "").empty(); }

std::string programDir() { return underWine() ? envOr("KV_WINE_BIN", "") : binDir(); }

// Wine shows the Unix root as drive Z:, so /tmp/a becomes Z:\tmp\a. In a native run the path comes
// back unchanged.
std::string hostPath(const std::string& unixPath) {
    if (!underWine()) return unixPath;
    std::string w = "Z:" + unixPath;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

// Only a carriage return right before a newline is dropped: "a\r\nb\rc" becomes "a\nb\rc".
std::string unixLines(std::string text) {
    if (!underWine()) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

static std::string dataEnv(const std::string& base) {
    return underWine() ? "KESTRELVIEW_LOCALAPPDATA=" + hostPath(base) : "XDG_CACHE_HOME=" + base;
}

// A shell command line: env sets the variables for this one command, and under wine the loader
// stands before the .exe it is to run.
std::string programCommand(const std::string& name, const std::string& dataBase) {
    std::string env = "env " + quoted(dataEnv(dataBase)) + " ";
    if (!underWine()) return env + quoted(binDir() + "/" + name);
    for (const auto& e : wineEnv()) env += quoted(e) + " ";
    return env + quoted(wineLoader()) + " " + quoted(programDir() + "/" + name + ".exe");
}

// The fallback /tmp lacks the kvtest- prefix that ~Host() asks for before deleting, so a failed
// mkdtemp never leads to /tmp being removed.
static std::string makeTempDir() {
    char tmpl[] = "/tmp/kvtest-XXXXXX";
    char* d = ::mkdtemp(tmpl);
    return d ? d : "/tmp";
}

Host::Host(std::vector<std::string> extraEnv, bool fakeDecoder, const std::string& dataBelow,
           std::vector<std::string> extraArgs) {
    base_ = makeTempDir();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        // Settings of the machine running the tests must not reach the program. Only inherited
        // variables are filtered; those in extraEnv are added later as they are.
        if (s.rfind("XDG_CACHE_HOME=", 0) == 0 || s.rfind("KESTRELVIEW_", 0) == 0 || s.rfind("DISPLAY=", 0) == 0)
            continue;
        env.push_back(s);
    }
    std::string cache = dataBelow.empty() ? base_ : base_ + "/" + dataBelow;
    bool ownDecoder = false, ownCache = false;
    // What the caller sets replaces the default of the same name, which is then left out, so that
    // the environment doesn't carry two values for it.
    for (auto& e : extraEnv) {
        ownDecoder = ownDecoder || e.rfind("KESTRELVIEW_DECODER=", 0) == 0;
        if (e.rfind("XDG_CACHE_HOME=", 0) == 0) {
            // 15 is the length of "XDG_CACHE_HOME=". The folder is kept because dataDir_, and with
            // it readLog(), must point where the program really writes.
            cache = e.substr(15);
            ownCache = true;
        }
    }
    if (!ownCache) env.push_back(dataEnv(cache));
    if (underWine())
        for (const auto& e : wineEnv()) env.push_back(e);
    const std::string fake = underWine() ? hostPath(programDir() + "/fake_dddparser.exe") : binDir() + "/fake_dddparser";
    if (fakeDecoder && !ownDecoder) env.push_back("KESTRELVIEW_DECODER=" + fake);
    for (auto& e : extraEnv) env.push_back(e);
    dataDir_ = cache + "/Kestrelview";

    start(env, extraArgs);
}

// Returns once the program has printed its first line or closed its output, so after true the
// server's address is known and no test has to poll for it.
bool Host::start(std::vector<std::string> env, std::vector<std::string> extraArgs) {
    startFailure_.clear();
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the pipe. The parent closes its own copy of the write
    // end after the spawn; otherwise a program that ends without a word would never give the read
    // loop an end of file.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string exe = underWine() ? wineLoader() : binDir() + "/kestrelview";
    std::vector<std::string> args = {exe, "-no-window"};
    // Wine's loader is the program that is spawned, so the .exe goes in right after it: loader,
    // kestrelview.exe, -no-window, then the extra arguments.
    if (underWine()) args.insert(args.begin() + 1, programDir() + "/kestrelview.exe");
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These arrays point into the strings of args and env, so neither may change between here and
    // the spawn. Both lists end with a null pointer, as posix_spawn requires.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (pid_ < 0) {
        ::close(out[0]);
        startFailure_ = "the program could not be started";
        return false;
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // http://127.0.0.1:PORT/?t=TOKEN
    size_t hp = line.find("://"), slash = line.find("/?t=");
    if (hp == std::string::npos || slash == std::string::npos) {
        startFailure_ = line.empty() ? "the program printed no address before its output ended"
                                     : "the program printed \"" + line + "\" instead of its address";
        // Looked at, not reaped: a test may still wait for its exit status.
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 for a child that still runs; si_pid then stays 0,
        // which is why info starts zeroed and the id is compared.
        if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
            startFailure_ += "; it ended with " + std::string(info.si_code == CLD_EXITED ? "status " : "signal ") +
                             std::to_string(info.si_status);
        // pid_ stays set after this failure, so the destructor still ends or reaps the process.
        return false;
    }
    hostPort_ = line.substr(hp + 3, slash - hp - 3);
    token_ = line.substr(slash + 4);
    url_ = line;
    return true;
}

// The program is stopped first, so that it no longer writes into the folder being deleted. A data
// folder the caller named elsewhere is left alone.
Host::~Host() {
    if (pid_ > 0) stop();
    std::string cmd = "rm -rf '" + base_ + "'";
    if (base_.rfind("/tmp/kvtest-", 0) == 0) (void)!std::system(cmd.c_str());
}

// One hook for the whole test process, empty until someone assigns it; stop() checks for that
// before calling.
std::function<void(const std::string&)>& stopFailureHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Asked to stop as a user's session would ask it, the program ends by itself
// with status 0; a sanitized build checks for leaks on its way out and ends
// with another status when it found some. Under wine, and when it does not
// end in time, it is killed. One that had ended already is not judged.
void Host::stop() {
    int st = 0;
    // Returns 0 while the program runs; its id here means that it had ended earlier and is now
    // reaped.
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return;
    }
    if (!underWine()) {
        ::kill(pid_, SIGTERM);
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < until;) {
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                if (!(WIFEXITED(st) && WEXITSTATUS(st) == 0) && stopFailureHook())
                    stopFailureHook()("kestrelview did not stop cleanly (" +
                                      (WIFEXITED(st) ? "status " + std::to_string(WEXITSTATUS(st))
                                                     : "signal " + std::to_string(WTERMSIG(st))) +
                                      "); a sanitized build prints the leaks it found on standard error");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &st, 0);
    // Forgotten once reaped, since the system may give the same id to another process, which a
    // later signal would hit.
    pid_ = -1;
}

// Blocks until the program ends and returns the raw wait status, to be read with WIFEXITED and its
// kin. With no process to wait for the result is 0, the same as a clean exit.
int Host::waitExit() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
}

Reply Host::get(const std::string& target, bool withCookie, std::vector<std::pair<std::string, std::string>> headers) {
    return request("GET", target, "", std::move(headers), withCookie);
}

// Each call opens a connection of its own. Nothing is thrown for a failed exchange: the status is
// -1 and the body holds the reason.
Reply Host::request(const std::string& method, const std::string& target, const std::string& body,
                    std::vector<std::pair<std::string, std::string>> headers, bool withCookie) {
    Reply r;
    try {
        net::io_context ioc;
        net::ip::tcp::resolver resolver(ioc);
        beast::tcp_stream stream(ioc);
        size_t colon = hostPort_.rfind(':');
        stream.connect(resolver.resolve(hostPort_.substr(0, colon), hostPort_.substr(colon + 1)));
        http::request<http::string_body> req{http::string_to_verb(method), target, 11};
        req.set(http::field::host, hostPort_);
        if (withCookie) req.set(http::field::cookie, "kv=" + token_);
        for (auto& [k, v] : headers) {
            // A Host given here replaces the real one; an empty one removes it.
            if (beast::iequals(k, "Host")) {
                if (v.empty()) req.erase(http::field::host);
                else req.set(http::field::host, v);
            } else {
                // insert, unlike set, keeps a field of the same name already there, so a test can
                // send a header twice.
                req.insert(k, v);
            }
        }
        req.body() = body;
        // Adds the Content-Length; an empty POST thus states a length of 0, while a GET without a
        // body carries none.
        if (!body.empty() || method == "POST") req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buf;
        http::response_parser<http::string_body> parser;
        // Beast's default limit would turn a large answer into an error.
        parser.body_limit(boost::none);
        http::read(stream, buf, parser);
        auto& res = parser.get();
        r.status = int(res.result_int());
        for (auto& f : res) {
            std::string name(f.name_string());
            // Names are stored in lower case, the form the tests ask for; a repeated field keeps
            // its last value.
            for (auto& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            r.headers[name] = std::string(f.value());
        }
        r.body = res.body();
        // The tests see the unpacked body, with gzipped telling how it travelled. Data that does
        // not unpack leaves the body empty.
        if (r.header("content-encoding") == "gzip") {
            r.gzipped = true;
            r.body = gunzip(r.body);
        }
        // The error is taken and ignored: a throw here, when the server has closed first, would
        // replace a good answer with -1.
        beast::error_code ec;
        stream.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
    } catch (const std::exception& e) {
        r.status = -1;
        r.body = e.what();
    }
    return r;
}

// An upload without a file name becomes a plain form field. Field "a" with data "1" and boundary
// "b" gives --b, the disposition line, an empty line, 1, and the closing --b--. The boundary must
// not occur in the data.
std::string multipartBody(const std::vector<Upload>& files, const std::string& boundary) {
    std::string b;
    for (const auto& f : files) {
        b += "--" + boundary + "\r\n";
        b += "Content-Disposition: form-data; name=\"" + f.field + "\"";
        if (!f.fileName.empty()) b += "; filename=\"" + f.fileName + "\"";
        b += "\r\n";
        if (!f.fileName.empty()) b += "Content-Type: application/octet-stream\r\n";
        b += "\r\n" + f.data + "\r\n";
    }
    b += "--" + boundary + "--\r\n";
    return b;
}

Reply Host::upload(const std::string& target, const std::vector<Upload>& files,
                   std::vector<std::pair<std::string, std::string>> headers) {
    const std::string boundary = "----kvtestBoundary7MA4YWxkTrZu0gW";
    headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    return request("POST", target, multipartBody(files, boundary), std::move(headers));
}

std::string Host::readLog() const {
    // A log that does not exist yet reads as an empty string.
    std::ifstream in(dataDir_ + "/kestrelview.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ioc is declared before sock, which is built on it and must be destroyed first.
struct RawClient::Impl {
    net::io_context ioc;
    net::ip::tcp::socket sock{ioc};
    bool ok = false;
    bool closed = false;
};

bool RawClient::connected() const { return impl_->ok; }
bool RawClient::closed() const { return impl_->closed; }

// A failed connection is not thrown but leaves ok false, and exchange() then answers with a marker
// text.
RawClient::RawClient(const std::string& hostPort) : impl_(new Impl) {
    try {
        net::ip::tcp::resolver resolver(impl_->ioc);
        size_t colon = hostPort.rfind(':');
        net::connect(impl_->sock, resolver.resolve(hostPort.substr(0, colon), hostPort.substr(colon + 1)));
        impl_->ok = true;
    } catch (const std::exception&) {
    }
}

RawClient::~RawClient() {
    beast::error_code ec;
    impl_->sock.close(ec);
    delete impl_;
}

// Returns all that came until the wanted text, the deadline or the end of the connection, possibly
// with bytes beyond that text. closed() turns true only if the end is met while still reading, so
// a test of that passes a text that can't appear.
std::string RawClient::exchange(const std::string& data, const std::string& until, int timeoutMs) {
    std::string got;
    if (!impl_->ok) return "[not connected]";
    beast::error_code ec;
    net::write(impl_->sock, net::buffer(data), ec);
    if (ec) return "[write failed]";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A blocking read on a silent server would hold the loop past its deadline.
    impl_->sock.non_blocking(true);
    char buf[4096];
    // The search covers everything received so far, so a text split between two reads is still
    // found.
    while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        size_t n = impl_->sock.read_some(net::buffer(buf), ec);
        if (ec == net::error::would_block) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (ec) {
            impl_->closed = true;
            break;
        }
        got.append(buf, n);
    }
    return got;
}

std::string Host::raw(const std::string& data, const std::string& until, int timeoutMs) {
    RawClient c(hostPort_);
    return c.exchange(data, until, timeoutMs);
}

std::string gunzip(const std::string& data) {
    z_stream zs{};
    // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return "";
    std::string out;
    char buf[65536];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    int rc;
    // Input cut short ends the loop too: inflate then makes no progress and returns Z_BUF_ERROR,
    // and the result is empty rather than partial.
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        // avail_out is the room left: after 100 bytes it is 65436, and 100 are appended.
        out.append(buf, sizeof buf - zs.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&zs);
    // Anything after the first member (a second one) is not read by browsers.
    return rc == Z_STREAM_END && zs.avail_in == 0 ? out : "";
}

// Direct children only, found by reading the parent id of each process in /proc.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> kids;
    DIR* d = ::opendir("/proc");
    if (!d) return kids;
    while (dirent* e = ::readdir(d)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        std::ifstream st(std::string("/proc/") + e->d_name + "/stat");
        std::string s;
        std::getline(st, s);
        // The command name stands in parentheses and may itself hold spaces or a ")", so the last
        // one marks its end. From "42 (a) b) S 7" the rest is "S 7": state S, parent 7. A process
        // gone meanwhile gives an empty line and is skipped.
        size_t close = s.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(s.substr(close + 2));
        char state;
        pid_t ppid;
        rest >> state >> ppid;
        if (ppid == pid) kids.push_back(pid_t(std::atoi(e->d_name)));
    }
    ::closedir(d);
    return kids;
}

// When there is no message to return, the marker text carries the first 200 bytes of the body, so
// a failed comparison shows what the server really sent.
std::string errorDetail(const Reply& r) {
    kv::Value v;
    if (!kv::parseJSON(r.body, v) || !v.isRecord()) return "<not JSON: " + r.body.substr(0, 200) + ">";
    const kv::Value& d = v.asRecord().at("detail");
    return d.isString() ? d.asString() : "<no detail: " + r.body.substr(0, 200) + ">";
}

}  // namespace kvtest
