// Load on POST /api/parse of the real executable, with the stand-in decoder
// answering a JSON object of about 500 KB. Prints requests per second and
// the median and 99th percentile latency for 1 and for 16 clients.
// usage: parse_load [seconds-per-run]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/host/harness.h"

using Clock = std::chrono::steady_clock;

// Runs a closed loop of uploads: each client thread sends its next request once the last reply is
// in, so the request rate follows from latency and client count. main starts one host, sends a
// single probe to show the status and answer size, then calls runLoad with 1 and then 16 clients
// on that same host. The threads share an atomic stop flag and failure count, and their latencies
// are merged only after the joins.
static void runLoad(kvtest::Host& host, int clients, double seconds) {
    const std::string file = "\x76records:5000\n";
    std::atomic<bool> stop{false};
    std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    auto t0 = Clock::now();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            while (!stop) {
                auto s = Clock::now();
                kvtest::Reply r = host.upload("/api/parse", {{"file", "bench.ddd", file}}, {{"Accept-Encoding", "gzip"}});
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - s).count();
                if (r.status != 200) ++failures;
                // Each thread writes only its own slot and the outer vector is never resized, so
                // no lock is needed. Failed requests are timed too and count in the percentiles.
                lat[size_t(c)].push_back(ms);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Clients test the flag only between requests, so those in flight still finish; elapsed is
    // therefore read after the joins.
    stop = true;
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> all;
    for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    if (all.empty()) return;
    // Picks a sample without interpolating: of 250 sorted values, 0.5 reads index 125 and 0.99
    // index 247. The empty check above keeps size() - 1 from wrapping.
    auto pct = [&](double p) { return all[std::min(all.size() - 1, size_t(p * double(all.size())))]; };
    std::printf("clients=%2d requests=%zu failures=%d  %.1f req/s  median %.2f ms  p99 %.2f ms\n", clients,
                all.size(), failures.load(), double(all.size()) / elapsed, pct(0.5), pct(0.99));
}

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    kvtest::Host host;
    if (!host.ok()) {
        std::fprintf(stderr, "could not start kestrelview from %s\n", kvtest::binDir().c_str());
        return 1;
    }
    kvtest::Reply probe = host.upload("/api/parse", {{"file", "bench.ddd", "\x76records:5000\n"}});
    std::printf("answer: status %d, %zu bytes of JSON\n", probe.status, probe.body.size());
    runLoad(host, 1, seconds);
    runLoad(host, 16, seconds);
    return 0;
}
