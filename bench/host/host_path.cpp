// The host's share of POST /api/parse, through the real executable and the
// real decoder. For the largest sample card and unit: the median of the
// whole request (until the gzipped answer has arrived, and again with the
// client's gunzip) against the median of the decoder alone on the same file
// (its own process, the file on its input, its output read through a pipe),
// measured in turns in one run, and the host's own steps on the decoder's
// text in this process, one after another. Then, each in a fresh host, the
// host's peak resident memory (VmHWM) for a synthetic year of a Gen2 v2 unit
// with detailed speed, for a 20 MiB unit download (a sample unit repeated;
// its request also against the decoder alone), and for three of those at
// once. Between them, the answer at gzip levels 1 to 5.
// usage: host_path [runs] [times|memory]  (both unless one is named)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include "bench/bench_util.h"
#include "bench/host/load_util.h"
#include "common/json.h"
#include "engine/engine.h"
#include "host/gzip.h"
#include "host/gzip_pieces.h"
#include "tests/host/harness.h"

using Clock = std::chrono::steady_clock;

using bench::median;
using bench::msSince;
using bench::statusKB;

namespace {


// dddparser -<kind> on the file, its output read to the end (and kept in
// *keep when given); false when it did not exit 0.
bool runDecoder(const std::string& file, const std::string& kind, size_t& outBytes, std::string* keep = nullptr) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(file.c_str(), O_RDONLY);
        int null = open("/dev/null", O_WRONLY);
        if (in < 0 || null < 0) _exit(127);
        dup2(in, 0);
        dup2(pipeFd[1], 1);
        dup2(null, 2);
        close(pipeFd[0]);
        const std::string bin = kvtest::binDir() + "/dddparser", flag = "-" + kind;
        execl(bin.c_str(), bin.c_str(), flag.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFd[1]);
    char buf[1 << 16];
    outBytes = 0;
    if (keep) keep->clear();
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) {
        outBytes += size_t(n);
        if (keep) keep->append(buf, size_t(n));
    }
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// POST of a multipart body accepting gzip, the answer read but left
// compressed; its status, or 0 when the exchange failed.
int postLeftCompressed(const kvtest::Host& host, const std::string& target, const std::string& body,
                       const std::string& boundary, size_t& answerBytes) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    namespace net = boost::asio;
    try {
        net::io_context ioc;
        net::ip::tcp::resolver resolver(ioc);
        beast::tcp_stream stream(ioc);
        const std::string& hp = host.hostPort();
        const size_t colon = hp.rfind(':');
        stream.connect(resolver.resolve(hp.substr(0, colon), hp.substr(colon + 1)));
        http::request<http::string_body> req{http::verb::post, target, 11};
        req.set(http::field::host, hp);
        req.set(http::field::cookie, "kv=" + host.token());
        req.set(http::field::accept_encoding, "gzip");
        req.set(http::field::content_type, "multipart/form-data; boundary=" + boundary);
        req.body() = body;
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buf;
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        http::read(stream, buf, parser);
        answerBytes = parser.get().body().size();
        return int(parser.get().result_int());
    } catch (const std::exception&) {
        return 0;
    }
}

// The time to pass these bytes from one socket to another over the loopback
// link (connected beforehand), as the answer goes from the host to the page.
double loopbackMs(const std::string& bytes) {
    namespace net = boost::asio;
    net::io_context ioc;
    net::ip::tcp::acceptor acceptor(ioc, {net::ip::make_address("127.0.0.1"), 0});
    net::ip::tcp::socket from(ioc), to(ioc);
    from.connect(acceptor.local_endpoint());
    acceptor.accept(to);
    std::vector<char> buf(1 << 16);
    auto t0 = Clock::now();
    std::thread writer([&] { net::write(from, net::buffer(bytes)); });
    size_t got = 0;
    boost::system::error_code ec;
    while (got < bytes.size() && !ec) got += to.read_some(net::buffer(buf), ec);
    const double ms = msSince(t0);
    writer.join();
    return ms;
}

// The answer compressed at levels 1 to 5, as the host can: whole with the
// compressor of host/gzip.cpp (libdeflate where the build has it) and with
// zlib (the Windows build's), and in pieces on the spare threads as the parse
// route does while the answer is written; its size, and what the page then
// spends inflating it (zlib, as the browser's own). On a loopback link the
// bytes themselves cost next to nothing: what pays is the sum of the host's
// compression and the page's inflation.
void levels(const std::string& answer, int runs) {
    std::vector<double> plain;
    for (int i = 0; i < runs; ++i) plain.push_back(loopbackMs(answer));
    std::printf("  plain: %zu bytes through a loopback socket in %.2f ms, nothing to inflate\n", answer.size(),
                median(plain));
    for (int level = 1; level <= 5; ++level) {
        std::vector<double> whole, wholeZlib, pieces, inflate, sent;
        size_t bytes = 0, wholeBytes = 0, wholeZlibBytes = 0;
        for (int i = 0; i < runs; ++i) {
            std::string gz;
            auto t0 = Clock::now();
            kvhost::gzipCompress(answer, level, gz);
            whole.push_back(msSince(t0));
            wholeBytes = gz.size();
            t0 = Clock::now();
            kvhost::gzipCompressZlib(answer, level, gz);
            wholeZlib.push_back(msSince(t0));
            wholeZlibBytes = gz.size();
            t0 = Clock::now();
            std::string gzPieces;
            {
                // Held to the end, as the parse route holds an answer of up to 2 MiB.
                kvhost::GzipPieces p(level, 2u << 20);
                p.append(answer);
                p.finish(gzPieces);
            }
            pieces.push_back(msSince(t0));
            t0 = Clock::now();
            const std::string plain = kvtest::gunzip(gzPieces);
            inflate.push_back(msSince(t0));
            if (plain != answer) std::printf("  level %d: the pieces do not inflate to the answer\n", level);
            bytes = gzPieces.size();
            sent.push_back(loopbackMs(gzPieces));
        }
        std::printf(
            "  level %d: whole with %s %.2f ms (%zu bytes), with zlib %.2f ms (%zu bytes); in pieces %.2f ms, "
            "%zu bytes (%.1f%%) sent in %.2f ms, inflated in %.2f ms; pieces + sending + inflation %.2f ms\n",
            level, kvhost::kGzipWholeWith, median(whole), wholeBytes, median(wholeZlib), wholeZlibBytes, median(pieces),
            bytes, 100.0 * double(bytes) / double(answer.size()), median(sent), median(inflate),
            median(pieces) + median(sent) + median(inflate));
    }
}

// The host's own steps on the decoder's text, each in this one thread:
// reading it as the host does, the summary with its analysis, writing the
// answer, and compressing it whole. The host reads the text once the
// decoder has ended, and the summary needs all of it: decoder + read +
// summary is the least a request can take, whatever runs beside them.
void ownSteps(const std::string& json, const std::string& kind, int runs, double decoderMs) {
    std::vector<double> read, summary, write, compress;
    size_t answerBytes = 0;
    std::string lastAnswer;
    for (int i = 0; i < runs + 2; ++i) {
        auto t0 = Clock::now();
        kv::Value raw;
        if (!kv::parseJSON(json, raw, nullptr, kv::kDecoderOutputRead) || !raw.isRecord()) {
            std::printf("  the decoder's text could not be read\n");
            return;
        }
        const double r = msSince(t0);
        t0 = Clock::now();
        kv::Record s = kv::Normalize(kind, raw.asRecord());
        const double n = msSince(t0);
        t0 = Clock::now();
        std::string answer = "{\"raw\":" + json + ",\"summary\":";
        kv::appendJSON(answer, kv::Value(std::move(s)));
        answer += "}\n";
        const double w = msSince(t0);
        t0 = Clock::now();
        std::string gz;
        kvhost::gzipCompress(answer, 1, gz);  // the host's level
        const double c = msSince(t0);
        answerBytes = answer.size();
        lastAnswer = std::move(answer);
        if (i < 2) continue;
        read.push_back(r);
        summary.push_back(n);
        write.push_back(w);
        compress.push_back(c);
    }
    const double floor = decoderMs + median(read) + median(summary);
    std::printf(
        "  in one thread: read %.2f ms, summary %.2f ms, written %.2f ms, compressed at level 1 %.2f ms "
        "(%zu bytes); "
        "decoder + read + summary %.1f ms: at least %.2fx\n",
        median(read), median(summary), median(write), median(compress), answerBytes, floor,
        decoderMs > 0 ? floor / decoderMs : 0.0);
    levels(lastAnswer, runs);
}

void compareWithDecoder(kvtest::Host& host, const std::string& path, const std::string& kind, int runs) {
    std::string bytes;
    if (!kvbench::readFile(path, bytes)) {
        std::printf("%s: not available, skipped\n", path.c_str());
        return;
    }
    const std::string boundary = "----hostPathBoundary", body = kvtest::multipartBody({{"file", "f.ddd", bytes}}, boundary);
    std::vector<double> decoder, parse, parseGunzip;
    size_t jsonBytes = 0, answerBytes = 0, gzBytes = 0;
    int failures = 0;
    for (int i = 0; i < runs + 2; ++i) {  // the first two warm up
        auto t0 = Clock::now();
        if (!runDecoder(path, kind, jsonBytes)) ++failures;
        double d = msSince(t0);
        t0 = Clock::now();
        if (postLeftCompressed(host, "/api/parse", body, boundary, gzBytes) != 200) ++failures;
        double p = msSince(t0);
        t0 = Clock::now();
        kvtest::Reply r = host.upload("/api/parse", {{"file", "f.ddd", bytes}}, {{"Accept-Encoding", "gzip"}});
        double pg = msSince(t0);
        if (r.status != 200) ++failures;
        answerBytes = r.body.size();
        if (i < 2) continue;
        decoder.push_back(d);
        parse.push_back(p);
        parseGunzip.push_back(pg);
    }
    const double md = median(decoder), mp = median(parse), mpg = median(parseGunzip);
    std::printf("%-24s %6zu bytes: decoder alone %5.1f ms (%zu bytes of JSON); POST /api/parse %5.1f ms "
                "(%zu gzipped bytes of %zu): %.2fx; with the client's gunzip %5.1f ms: %.2fx; failures %d\n",
                path.substr(path.rfind('/') + 1).c_str(), bytes.size(), md, jsonBytes, mp, gzBytes, answerBytes,
                md > 0 ? mp / md : 0.0, mpg, md > 0 ? mpg / md : 0.0, failures);
    std::string json;
    if (runDecoder(path, kind, jsonBytes, &json)) ownSteps(json, kind, runs, md);
}

// Uploads the same file from `at_once` clients into a fresh host; prints the
// statuses, the time and the host's peak (also as a multiple of the file),
// and against decoderMs, the decoder alone on the file, when given.
void peakOf(const std::string& label, const std::string& bytes, int atOnce, double decoderMs = 0) {
    kvtest::Host host({}, false);
    if (!host.ok()) {
        std::printf("%s: host did not start\n", label.c_str());
        return;
    }
    const long before = statusKB(host.pid(), "VmHWM");
    std::vector<kvtest::Reply> replies(static_cast<size_t>(atOnce));
    auto t0 = Clock::now();
    std::vector<std::thread> ts;
    for (auto& r : replies)
        ts.emplace_back(
            [&] { r = host.upload("/api/parse", {{"file", "f.ddd", bytes}}, {{"Accept-Encoding", "gzip"}}); });
    for (auto& t : ts) t.join();
    const double took = msSince(t0) / 1000;
    std::string statuses;
    for (auto& r : replies) statuses += " " + std::to_string(r.status);
    const long peakKB = statusKB(host.pid(), "VmHWM");
    std::printf("%-40s %8zu bytes x%d: statuses%s, %zu bytes of JSON each, %.2f s; host VmHWM %ld MB "
                "(%ld MB at start), %.1fx the file\n",
                label.c_str(), bytes.size(), atOnce, statuses.c_str(), replies[0].body.size(), took, peakKB / 1024,
                before / 1024, double(peakKB) * 1024 / double(bytes.size()));
    if (decoderMs > 0)
        std::printf("%-40s decoder alone %.0f ms: the request %.2fx\n", "", decoderMs, took * 1000 / decoderMs);
}

// The median of the decoder alone on these bytes (from a file, as runDecoder
// reads it), over runs.
double decoderAloneMs(const std::string& bytes, const std::string& kind, int runs) {
    char path[] = "/tmp/host_path_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    std::vector<double> ms;
    size_t outBytes = 0;
    for (int i = 0; written && i < runs; ++i) {
        auto t0 = Clock::now();
        if (runDecoder(path, kind, outBytes)) ms.push_back(msSince(t0));
    }
    unlink(path);
    return ms.empty() ? 0 : median(ms);
}

// The synthetic year of decode_vu_bench.
std::string yearOfUnit() {
    const kvbench::Bytes b = kvbench::yearOfUnit();
    return std::string(b.begin(), b.end());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string only = argc > 2 ? argv[2] : "";
    const std::string samples = KV_SAMPLES_DIR;
    if (only != "memory") {
        kvtest::Host host({}, false);
        if (!host.ok()) {
            std::fprintf(stderr, "could not start kestrelview from %s\n", kvtest::binDir().c_str());
            return 1;
        }
        std::printf("medians of %d runs, in turns\n", runs);
        compareWithDecoder(host, samples + "/card/se-testcard-gen2.ddd", "card", runs);
        compareWithDecoder(host, samples + "/vu/es-vu-gen1-5104JNL.ddd", "vu", runs);
    }
    if (only == "times") return 0;
    const std::string year = yearOfUnit();
    if (year.empty()) {
        std::fprintf(stderr, "synthetic year could not be built\n");
        return 1;
    }
    peakOf("synthetic year, detailed speed", year, 1);
    std::string unit, big;
    if (kvbench::readFile(samples + "/vu/es-vu-gen1-5104JNL.ddd", unit) && !unit.empty()) {
        while (big.size() + unit.size() <= (20u << 20)) big += unit;
        peakOf("es-vu-gen1-5104JNL repeated", big, 1, decoderAloneMs(big, "vu", 5));
        peakOf("es-vu-gen1-5104JNL repeated", big, 3);
    }
    return 0;
}
