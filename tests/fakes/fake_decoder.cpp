// A stand-in for the decoder in host tests. What it does is chosen by the
// uploaded file itself: after its first byte comes a command word, e.g.
// "\x76ok", "\x76json-exit1", "\x76notes:60", "\x76vin:VIN", "\x76sleep",
// "\x76wait" (until the file KV_FAKE_RELEASE names exists).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

static void note(const std::string& s) { std::fprintf(stderr, "2024/01/02 10:00:00 %s\n", s.c_str()); }

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::string mode = argc > 1 ? argv[1] : "";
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
