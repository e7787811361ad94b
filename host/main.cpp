// Kestrelview: start-up, waiting and shutdown.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alive.h"
#include "batch_cli.h"
#include "data_dir_check.h"
#include "decoder_runner.h"
#include "embedded.h"
#include "engine/core/log_sink.h"
#include "error_dialogs.h"
#include "flags.h"
#include "http_server.h"
#include "log.h"
#include "platform.h"
#include "redirect_page.h"
#include "server.h"
#include "updater.h"
#include "version.h"
#include "window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace kvhost;

namespace {

[[noreturn]] void fatal(const std::string& msg) {
    logLine(msg);
    showError(msg);
    std::fflush(nullptr);
    std::_Exit(1);
}

void printAddress(const std::string& address) {
    std::printf("%s\n", address.c_str());
    std::fflush(stdout);
}

bool makeToken(std::string& token) {
    uint8_t raw[16];
    if (!secureRandom(raw, sizeof raw)) return false;
    static const char* hex = "0123456789abcdef";
    token.clear();
    for (uint8_t b : raw) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return true;
}

// Test settings: another decoder program, a shorter decoder deadline and a
// smaller cap on its output (in bytes).
// They come from the environment of the process, never from a request.
void applyTestSettings(DecoderRunner& runner) {
    if (std::string bin = envVar("KESTRELVIEW_DECODER"); !bin.empty()) runner.setBinary(bin);
    if (std::string ms = envVar("KESTRELVIEW_DECODER_TIMEOUT_MS"); !ms.empty()) {
        long v = std::strtol(ms.c_str(), nullptr, 10);
        if (v > 0) runner.setDeadline(std::chrono::milliseconds(v));
    }
    if (const char* mb = std::getenv("KESTRELVIEW_DECODER_MAX_OUTPUT"); mb && *mb) {
        long long v = std::strtoll(mb, nullptr, 10);
        if (v > 0) runner.setMaxOutput(size_t(v));
    }
}

// The update settings of this build (host/CMakeLists.txt).
UpdaterSettings updaterSettings(const std::string& data) {
    UpdaterSettings s;
    s.dataDir = data;
    s.version = kVersion;
    s.endpoint = KV_UPDATE_URL;
    const std::string hex = KV_UPDATE_KEY;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) s.publicKey += char(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
    // Test setups serve updates with a CA of their own.
    if (const char* ca = std::getenv("KESTRELVIEW_UPDATE_CA"); ca && *ca) s.extraCaFile = ca;
    return s;
}

// The program ends with _Exit, which skips LeakSanitizer's own check: a
// sanitized build runs it here, and a leak ends the process with status 23.
void reportLeaksInTestBuilds() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    attachParentConsole();
    platformInit();
    keepFreedMemorySmall();
    const std::vector<std::string> args = commandLineArgs(argc, argv);
    if (!args.empty() && args.front() == "analyze") return runAnalyze({args.begin() + 1, args.end()});
    std::string program = argc > 0 ? argv[0] : "kestrelview";
    Flags flags;
    std::string message;
    switch (parseFlags(args, program, flags, message)) {
        case FlagsOutcome::Help: std::fputs(message.c_str(), stderr); return 0;
        case FlagsOutcome::Bad: std::fputs(message.c_str(), stderr); return 2;
        case FlagsOutcome::Run: break;
    }

    setErrorDialogs(!flags.noWindow);

    std::string data = dataDir();
    const DataDirCheck folder = checkDataDir(data);
    if (folder.state == DataDirState::Unsafe)
        fatal("Папката с данни на програмата не е сигурна и не се използва: " + folder.why +
              ". Изтрийте я или я направете достъпна само за вашия потребител и стартирайте отново.");
    if (folder.state == DataDirState::Fit) openLog(joinPath(data, "kestrelview.log"));
    kv::setLogSink([](const std::string& line) { logLine(line); });
    logLine(std::string("Kestrelview ") + kVersion + " starting");
    if (folder.state == DataDirState::Missing) {
        // Nothing is written anywhere else instead: the log stays on
        // standard error, settings last as long as the page.
        logLine("no data folder (" + folder.why + "): settings are not kept and updates are off");
        data.clear();
    } else {
        removeRedirectPage();  // a run that was killed leaves its page behind
    }

    std::string token;
    DecoderRunner runner(appDir());
    applyTestSettings(runner);
    Alive alive;
    auto start = Alive::Clock::now();
    Updater updater(updaterSettings(data));
    ServerDeps deps;
    deps.staticFiles = &staticTree();
    deps.uiFiles = &uiTree();
    deps.parser = &runner;
    deps.alive = &alive;
    deps.upd = &updater;
    deps.prefsPath = data.empty() ? "" : joinPath(data, "prefs.json");

    Server* server = nullptr;
    HttpServer http([&](HttpRequest& req, HttpResponse& res) { server->serveHTTP(req, res); });
    // Test setting: a shorter limit on a request body that makes no progress.
    if (const char* ms = std::getenv("KESTRELVIEW_BODY_IDLE_MS"); ms && *ms) {
        long v = std::strtol(ms, nullptr, 10);
        if (v > 0) http.setBodyIdleTimeout(std::chrono::milliseconds(v));
    }
    std::string err;
    if (!http.listen(flags.addr, err)) fatal("Неуспешно стартиране на локалния сървър: " + err);
    if (!makeToken(token)) fatal("Неуспешно стартиране на локалния сървър: no secure random source");
    deps.token = token;
    deps.address = http.address();
    deps.loopbackOnly = http.loopback();
    if (!deps.loopbackOnly) {
        // Other computers can reach the program; only the token keeps them out.
        std::string warning = "warning: listening on " + deps.address +
                              ", which is not a loopback address: the program can be reached from other computers";
        std::fprintf(stderr, "Kestrelview: %s\n", warning.c_str());
        logLine(warning);
    }
    updater.startLoop();
    Server srv(deps);
    server = &srv;
    std::thread serving([&http] {
        std::string e = http.serve();
        if (!e.empty()) logLine("server: " + e);
    });

    const std::string address = "http://" + http.address() + "/?t=" + token;
    if (!flags.noWindow && !haveDisplay()) {
        logLine("no display; serving without a window");
        flags.noWindow = true;
        setErrorDialogs(false);
    }
    if (flags.noWindow) {
        // Whoever reads the address may ask for a stop at once.
        armStopRequest();
        printAddress(address);
        waitForStopRequest();
        // Asked to stop: what is under way gets a moment, then the program
        // ends as after its window.
        http.shutdown(std::chrono::milliseconds(500));
        serving.join();
        logLine("Kestrelview stopped");
        std::fflush(nullptr);
        reportLeaksInTestBuilds();
        std::_Exit(0);
    }

    // A window that fails is never silent: the address goes to standard
    // output, the reason to the log, and the program keeps serving, so the
    // page can still be opened by hand.
    std::once_flag printed;
    auto openByHand = [&](const std::string& why) {
        logLine("window: " + why + "; the address is on standard output");
        std::call_once(printed, printAddress, address);
    };
    WindowResult win = openWindow(address, data.empty() ? "" : joinPath(data, "webview"), [&](const std::string& how) {
        if (!alive.ever()) openByHand("the browser ended before the page connected (" + how + ")");
    });
    if (win.noBrowser) {
        logLine("window: " + win.error);
        fatal("Не може да се отвори прозорецът на програмата: " + win.error);
    }
    if (!win.error.empty()) openByHand(win.error);
    if (!win.shownAndClosed) {
        while (!alive.idle(start, std::chrono::seconds(10), std::chrono::seconds(120))) {
            if (alive.open() > 0) windowPageLoaded();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    windowPageLoaded();
    http.shutdown(std::chrono::seconds(3));
    updater.installOnExit();
    logLine("Kestrelview closed");
    std::fflush(nullptr);
    std::_Exit(0);
}
