// POST /api/parse of the largest sample card through the real executable and
// the real decoder with 1, 4, 16 and 64 clients: requests per second, median
// and p99 latency, and the host's peak resident memory (VmHWM) after the 64
// clients, and what it keeps resident once the queue is idle. Then, in a fresh host, three uploads of a 20 MiB unit download
// (a sample unit repeated) at once: their answers, time, and the host's peak.
// usage: parse_scaling [seconds-per-run]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/host/load_util.h"
#include "tests/host/harness.h"

using Clock = std::chrono::steady_clock;

using bench::median;
using bench::msSince;
using bench::statusKB;

namespace {


std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Peak of the host and its decoders together, sampled while fn runs.
template <class Fn>
long sampledPeakKB(const kvtest::Host& host, Fn fn) {
    std::atomic<bool> done{false};
    long peak = 0;
    std::thread sampler([&] {
        while (!done) {
            long sum = statusKB(host.pid(), "VmRSS");
            for (pid_t kid : kvtest::childrenOf(host.pid())) sum += std::max(0L, statusKB(kid, "VmRSS"));
            peak = std::max(peak, sum);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    fn();
    done = true;
    sampler.join();
    return peak;
}

void runLoad(kvtest::Host& host, const std::string& file, int clients, double seconds) {
    std::atomic<bool> stop{false};
    std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    auto t0 = Clock::now();
    long peak = sampledPeakKB(host, [&] {
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                while (!stop) {
                    auto s = Clock::now();
                    kvtest::Reply r =
                        host.upload("/api/parse", {{"file", "card.ddd", file}}, {{"Accept-Encoding", "gzip"}});
                    if (r.status != 200) ++failures;
                    lat[size_t(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop = true;
        for (auto& t : threads) t.join();
    });
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> all;
    for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    if (all.empty()) return;
    auto pct = [&](double p) { return all[std::min(all.size() - 1, size_t(p * double(all.size())))]; };
    // What the host keeps once the queue has fallen idle.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("clients=%2d requests=%5zu failures=%d  %6.1f req/s  median %7.1f ms  p99 %7.1f ms  "
                "peak host+decoders %ld MB, host VmHWM %ld MB, resident 1 s after %ld MB\n",
                clients, all.size(), failures.load(), double(all.size()) / elapsed, pct(0.5), pct(0.99), peak / 1024,
                statusKB(host.pid(), "VmHWM") / 1024, statusKB(host.pid(), "VmRSS") / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const std::string samples = KV_SAMPLES_DIR;
    std::string card = slurp(samples + "/card/se-testcard-gen2.ddd");
    std::string unit = slurp(samples + "/vu/es-vu-gen1-5104JNL.ddd");
    if (card.empty() || unit.empty()) {
        std::fprintf(stderr, "samples not found under %s\n", samples.c_str());
        return 1;
    }
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    {
        kvtest::Host host({}, false);
        if (!host.ok()) {
            std::fprintf(stderr, "could not start kestrelview from %s\n", kvtest::binDir().c_str());
            return 1;
        }
        kvtest::Reply probe = host.upload("/api/parse", {{"file", "card.ddd", card}});
        std::printf("card: %zu bytes, answer status %d, %zu bytes of JSON\n", card.size(), probe.status,
                    probe.body.size());
        for (int clients : {1, 4, 16, 64}) runLoad(host, card, clients, seconds);
    }
    {
        // A sample unit download repeated up to 20 MiB.
        std::string big;
        while (big.size() + unit.size() <= (20u << 20))
            big += unit;
        kvtest::Host host({}, false);
        if (!host.ok()) return 1;
        std::vector<kvtest::Reply> replies(3);
        auto t0 = Clock::now();
        long peak = sampledPeakKB(host, [&] {
            std::vector<std::thread> ts;
            for (auto& r : replies)
                ts.emplace_back([&] { r = host.upload("/api/parse", {{"file", "big.ddd", big}}, {{"Accept-Encoding", "gzip"}}); });
            for (auto& t : ts) t.join();
        });
        double took = std::chrono::duration<double>(Clock::now() - t0).count();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf("three %zu-byte units at once: statuses %d %d %d, %zu bytes of JSON each, %.1f s; "
                    "peak host+decoders %ld MB, host VmHWM %ld MB, resident 1 s after %ld MB\n",
                    big.size(), replies[0].status, replies[1].status, replies[2].status, replies[0].body.size(), took,
                    peak / 1024, statusKB(host.pid(), "VmHWM") / 1024, statusKB(host.pid(), "VmRSS") / 1024);
    }
    return 0;
}
