// A stand-in for the decoder in host tests. What it does is chosen by the
// uploaded file itself: after its first byte comes a command word, e.g.
// "\x76ok", "\x76json-exit1", "\x76notes:60", "\x76vin:VIN", "\x76sleep",
// "\x76wait" (until the file KV_FAKE_RELEASE names exists).
// Misbehaving decoders: "\x76spawn-hang:MARK" and "\x76spawn-exit:MARK" start a
// copy of this program that writes MARK and then sleeps, holding the output
// open, and then hang or answer at once; "\x76flood" writes output without
// end; "\x76crash" crashes (a null pointer on Windows, SIGSEGV elsewhere).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

static void note(const std::string& s) { std::fprintf(stderr, "2024/01/02 10:00:00 %s\n", s.c_str()); }

static void sleepSeconds(int s) { std::this_thread::sleep_for(std::chrono::seconds(s)); }

// The child of the spawn modes: marks that it runs, then sleeps for two
// minutes with the standard streams it inherited.
static int grandchild(const std::string& mark) {
    std::ofstream(mark) << "running\n";
    sleepSeconds(120);
    return 0;
}

// Starts this program again as the grandchild, with our standard streams.
static bool startGrandchild([[maybe_unused]] const char* self, const std::string& mark) {
#ifdef _WIN32
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return false;
    std::wstring wmark(mark.begin(), mark.end());  // an ASCII path
    std::wstring cmd = L"\"" + std::wstring(path) + L"\" -grandchild \"" + wmark + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
#else
    std::string a0 = self, a1 = "-grandchild", a2 = mark;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid;
    return ::posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0;
#endif
}

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "-grandchild" && argc > 2) return grandchild(argv[2]);
    std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::string cmd = in.size() > 1 ? in.substr(1) : "";
    size_t nl = cmd.find('\n');
    if (nl != std::string::npos) cmd = cmd.substr(0, nl);
    auto starts = [&](const char* p) { return cmd.rfind(p, 0) == 0; };

    if (starts("json-exit1")) {
        std::printf("{\"a\":1}\n");
        return 1;
    }
    if (starts("empty")) {
        std::printf("  \n");
        return 0;
    }
    if (starts("array")) {
        std::printf("[1,2]\n");
        return 0;
    }
    if (starts("fail-notes")) {
        note("warn: first problem");
        note("error: pk file missing");  // routine key message: never a note
        note("error: bad block at offset 12");
        return 1;
    }
    if (starts("notes:")) {
        int n = std::atoi(cmd.c_str() + 6);
        for (int i = 1; i <= n; ++i) note("warn: note " + std::to_string(i));
        note("error: loaded certificates");
        note("Error: capitalised");
        note("info: length 0 < 4 error");
        std::fprintf(stderr, "warnonly\n");
        std::fprintf(stderr, "one warn\n");
        std::printf("{}\n");
        return 0;
    }
    if (starts("vin:")) {  // a unit download of the vehicle with this VIN
        std::printf("{\"vu_overview_1\":{\"vehicle_identification_number\":\"%s\"}}\n", cmd.substr(4).c_str());
        return 0;
    }
    if (starts("spawn-hang:") || starts("spawn-exit:")) {
        std::string mark = cmd.substr(11);
        if (!startGrandchild(argv[0], mark)) return 3;
        // Only once the grandchild runs does the decoder go on.
        for (int i = 0; i < 600 && !std::filesystem::exists(mark); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (starts("spawn-hang:")) sleepSeconds(120);
        std::printf("{\"vu_overview_1\":{}}\n");
        return 0;
    }
    if (starts("flood")) {
        std::string chunk = "{\"a\":\"" + std::string(65536, 'x') + "\"}\n";
        for (;;) std::fwrite(chunk.data(), 1, chunk.size(), stdout);
    }
    if (starts("crash")) {
#ifdef _WIN32
        volatile int* nowhere = nullptr;
        return *nowhere;
#else
        ::signal(SIGSEGV, SIG_DFL);  // a plain crash, past any sanitizer's handler
        ::raise(SIGSEGV);
#endif
    }
    if (starts("sleep")) {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    if (starts("wait")) {  // a slow decode that ends when the test says so (at most 2 minutes)
        const char* release = std::getenv("KV_FAKE_RELEASE");
        for (int i = 0; i < 2400 && release && !std::filesystem::exists(release); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::printf("{\"waited\":true}\n");
        return 0;
    }
    if (starts("big:")) {
        long n = std::atol(cmd.c_str() + 4);
        std::string s(size_t(n), 'x');
        std::fprintf(stderr, "%s\n", std::string(size_t(n), 'e').c_str());  // a large log too
        std::printf("{\"big\":\"%s\"}\n", s.c_str());
        return 0;
    }
    if (starts("records:")) {  // an object of about 100 bytes per record
        long n = std::atol(cmd.c_str() + 8);
        std::string out = "{\"records\":[";
        for (long i = 0; i < n; ++i) {
            if (i) out += ',';
            out += "{\"begin\":\"2024-03-01T06:15:00Z\",\"activity\":\"DRIVING\",\"n\":" + std::to_string(i) +
                   ",\"slot\":1.5,\"odometer\":123456,\"ok\":true}";
        }
        out += "]}";
        std::puts(out.c_str());
        return 0;
    }
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).generic_string();
    std::printf("{\"mode\":\"%s\",\"size\":%zu,\"cwd\":\"%s\",\"html\":\"</script>&<\"}\n", mode.c_str(), in.size(),
                cwd.c_str());
    return 0;
}
