// In-process checks of the host's pieces that HTTP tests reach only
// awkwardly: the multipart reader on awkward chunk edges, the gzip
// threshold, the notes rule, flags and detection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/json.h"
#include "harness.h"
#include "host/decoder_runner.h"
#include "host/flags.h"
#include "host/gzip.h"
#include "host/gzip_pieces.h"
#include "host/intake.h"
#include "host/json_response.h"
#include "host/multipart.h"
#include "host/side_by_side.h"
#include "host/spare_threads.h"

using namespace kvhost;

namespace {

// Keeps one complete answer in memory so a test can read its status, body and headers without a
// socket. Headers set on it are read back through the base class's header().
class MemResponse : public HttpResponse {
public:
    void send(int s, std::string b) override {
        status = s;
        body = std::move(b);
        done = true;
    }
    // The streaming calls all report failure, so only code that answers with a single send() can
    // be tested through this class.
    bool startStream(int) override { return false; }
    bool writeChunk(std::string_view) override { return false; }
    bool waitConnected(std::chrono::milliseconds) override { return false; }
    bool sent() const override { return done; }
    int status = 0;
    std::string body;
    bool done = false;
};

}  // namespace

// Feeds one body in pieces of 1, 2, 7 and 64 bytes and then whole. At one byte per feed() every
// boundary, header line and line end is split at each possible place, so the parser must carry its
// state between calls.
TEST(Multipart, SameResultWhateverTheChunkSize) {
    std::string bin;
    // 600 bytes run through all 256 byte values at least twice, so zero bytes, carriage returns
    // and line feeds all occur inside the data.
    for (int i = 0; i < 600; ++i) bin += char(i % 256);
    bin += "\r\n--notquite\r\n--boun";  // boundary look-alikes inside the data
    // The entry with an empty file name is the plain field among the uploads: it must not appear
    // in files, hence three parts from four entries. The second file is empty and has both kinds
    // of slash in its name.
    std::vector<kvtest::Upload> up = {{"files", "a.ddd", bin}, {"comment", "", "hello"}, {"files", "b\\c/d.ddd", ""},
                                      {"files", "e.ddd", "xyz"}};
    std::string body = kvtest::multipartBody(up, "bound");
    MultipartLimits limits;
    limits.capPerFile = 1000;
    // The index counts from 0, so i < 2 keeps the first two files and turns down "e.ddd", whose
    // size is still expected to be 3.
    limits.keep = [](const std::string& f, size_t i) { return f == "files" && i < 2; };
    for (size_t chunk : {size_t(1), size_t(2), size_t(7), size_t(64), body.size()}) {
        std::vector<FilePart> files;
        MultipartParser p("bound", limits, files);
        // substr() shortens the last piece to what is left, so the body's length need not be a
        // multiple of chunk.
        for (size_t off = 0; off < body.size(); off += chunk)
            ASSERT_TRUE(p.feed(std::string_view(body).substr(off, chunk))) << p.error();
        ASSERT_TRUE(p.finished()) << chunk;
        ASSERT_EQ(files.size(), 3u) << chunk;
        EXPECT_EQ(files[0].data, bin);
        EXPECT_EQ(files[0].size, bin.size());
        EXPECT_EQ(files[1].fileName, "d.ddd");  // the base name only
        EXPECT_EQ(files[1].size, 0u);
        EXPECT_EQ(files[2].data, "");  // third file of the field: counted, not kept
        EXPECT_EQ(files[2].size, 3u);
    }
}

TEST(Multipart, BlanksAfterABoundaryGiveOneAnswerWhateverTheChunks) {
    // Up to 64 blanks may follow a boundary; a line with more is no
    // boundary line, whether the body comes whole or in pieces.
    MultipartLimits limits;
    limits.capPerFile = 100;
    limits.keep = [](const std::string&, size_t) { return true; };
    for (size_t blanks : {size_t(0), size_t(64), size_t(65), size_t(200)}) {
        // The blanks stand after the boundary that ends DATA. They are spaces for 0, 64 and 200
        // and tabs for 65, the one odd count, so both kinds of blank are covered.
        std::string body = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.ddd\"\r\n\r\nDATA\r\n--b" +
                           std::string(blanks, blanks % 2 ? '\t' : ' ') +
                           "\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nv\r\n--b--\r\n";
        std::vector<std::string> answers;
        // The whole body comes last on purpose: answers.back() is then the unsplit result that the
        // other chunk sizes are measured against.
        for (size_t chunk : {size_t(1), size_t(3), size_t(16), size_t(70), body.size()}) {
            std::vector<FilePart> files;
            MultipartParser p("b", limits, files);
            bool ok = true;
            // Stops at the first refused piece; nothing is fed to a parser that has already
            // failed.
            for (size_t off = 0; off < body.size() && ok; off += chunk)
                ok = p.feed(std::string_view(body).substr(off, chunk));
            // Folds the outcome into one text, such as "ok finished files=1 DATA", so that a
            // single comparison covers success, completion, file count and content. Field "x" has
            // no file name and so adds nothing to the count.
            answers.push_back(std::string(ok ? "ok" : "failed") + (p.finished() ? " finished" : "") + " files=" +
                              std::to_string(files.size()) + (files.empty() ? "" : " " + files[0].data));
        }
        for (const std::string& a : answers) EXPECT_EQ(a, answers.back()) << blanks << " blanks";
        // The loop above shows only that the answers agree; this pins what they agree on. At 65
        // blanks the parse fails and not even the file begun before that line is left in files.
        EXPECT_EQ(answers.back(), blanks <= 64 ? "ok finished files=1 DATA" : "failed files=0") << blanks << " blanks";
    }
}

// With a cap of 100, a file of 5000 bytes leaves 100 bytes in data while size still says 5000, so
// a caller can tell a cut file from a whole one.
TEST(Multipart, KeepsOnlyTheCapButCountsEverything) {
    std::string body = kvtest::multipartBody({{"file", "x.ddd", std::string(5000, 'a')}}, "b");
    MultipartLimits limits;
    limits.capPerFile = 100;
    limits.keep = [](const std::string&, size_t) { return true; };
    std::vector<FilePart> files;
    MultipartParser p("b", limits, files);
    ASSERT_TRUE(p.feed(body));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].data.size(), 100u);
    EXPECT_EQ(files[0].size, 5000u);
}

TEST(Multipart, MalformedBodies) {
    MultipartLimits limits;
    limits.capPerFile = 100;
    // The third body has a proper opening boundary and headers but stops before any closing
    // boundary.
    for (const char* bad : {"", "no boundary at all", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue"}) {
        std::vector<FilePart> files;
        MultipartParser p("b", limits, files);
        bool ok = p.feed(bad);
        // Either sign of trouble will do: feed() may refuse the bytes, or accept them and leave
        // the parser unfinished. Callers therefore have to check both.
        EXPECT_FALSE(ok && p.finished()) << bad;
    }
    std::string boundary;
    // Quotes around the boundary are removed and the blank inside it is kept.
    EXPECT_TRUE(multipartBoundary("multipart/form-data; boundary=\"abc def\"", boundary));
    EXPECT_EQ(boundary, "abc def");
    // A boundary parameter is not enough: the type must be form-data, and form-data without a
    // boundary is refused too.
    EXPECT_FALSE(multipartBoundary("multipart/mixed; boundary=abc", boundary));
    EXPECT_FALSE(multipartBoundary("multipart/form-data", boundary));
}

TEST(JsonResponse, GzipOnlyAboveTwoKilobytesWhenAccepted) {
    // {"a":"xxx..."} plus a line feed: 8 bytes around the text.
    auto bodyOf = [](size_t total) { return kv::Value(kv::Record{{"a", std::string(total - 9, 'x')}}); };
    // The limit counts the closing line feed: 2048 bytes in all go plain, 2049 are compressed. The
    // coding name is matched in lower case only, may stand anywhere in the list and may carry a q
    // value. An empty accept means the header is not sent at all.
    struct Case {
        size_t total;
        std::string accept;
        bool gzip;
    } cases[] = {{2048, "gzip", false}, {2049, "gzip", true}, {2049, "deflate, gzip", true},
                 {2049, "GZIP", false}, {2049, "", false},    {100000, "br;q=1, gzip;q=0.5", true}};
    for (const auto& c : cases) {
        HttpRequest req;
        if (!c.accept.empty()) req.headers.push_back({"Accept-Encoding", c.accept});
        MemResponse res;
        writeJSON(res, req, 200, bodyOf(c.total));
        EXPECT_EQ(res.header("Content-Encoding") == "gzip", c.gzip) << c.total << " " << c.accept;
        std::string plain = c.gzip ? kvtest::gunzip(res.body) : res.body;
        // Checked after unpacking, so both forms are shown to carry the same number of bytes, line
        // feed included.
        EXPECT_EQ(plain.size(), c.total);
        EXPECT_EQ(plain.back(), '\n');
    }
}

// The sizes sit one byte below, at and one byte above two pieces of 256 KB, with an empty and a
// small text before them and one of more than six pieces after.
TEST(Gzip, OneStreamWhateverTheSize) {
    const size_t piece = 256u << 10;
    std::string text;
    // Builds at least six pieces and 100 bytes, so that the longest case, six pieces and 77 bytes,
    // is not cut short by substr(). The changing numbers keep the text from being one plain
    // repeat.
    for (unsigned i = 0; text.size() < 3 * piece * 2 + 100; ++i)
        text += "{\"speeds\":[" + std::to_string(i % 251) + "," + std::to_string(i * 7919 % 100003) + "]},";
    for (size_t size : {size_t(0), size_t(3000), 2 * piece - 1, 2 * piece, 2 * piece + 1, 6 * piece + 77}) {
        const std::string data = text.substr(0, size);
        std::string gz;
        ASSERT_TRUE(gzipCompress(data, 5, gz)) << size;
        // The extra 64 bytes leave room for the gzip header and trailer, which an empty input
        // needs as well: half of 0 would allow nothing.
        EXPECT_LT(gz.size(), data.size() / 2 + 64) << size;
        // One gzip member holds it all: its check sum and length are right.
        EXPECT_TRUE(kvtest::gunzip(gz) == data) << size;
    }
}

TEST(Gzip, PiecesMakeOneStreamHoweverTheTextComes) {
    const size_t piece = GzipPieces::kPieceBytes;
    std::string text;
    for (unsigned i = 0; text.size() < 5 * piece + 100; ++i)
        text += "{\"t\":\"Почивка\",\"n\":[" + std::to_string(i % 251) + "," + std::to_string(i * 7919 % 100003) + "]},";
    std::string noise(3 * piece, '\0');
    uint32_t x = 12345;
    // Unsigned arithmetic wraps, so this is well defined and gives the same bytes on every run.
    // The top byte is taken because the low bits of such a generator repeat quickly.
    for (char& c : noise) c = char((x = x * 1103515245 + 12345) >> 24);  // does not compress
    // A held of size_t(-1) is a limit no text can pass, so pieces wait for compressHeld() or
    // finish(). In a new case heldGoAt must be a whole number of steps, or the loop's equality
    // test is never true and the case silently tests nothing extra.
    struct Case {
        const std::string* source;
        size_t size;
        size_t step;      // bytes per append
        size_t held = 0;  // pieces held back until their text passes this, or the end
        size_t heldGoAt = 0;  // those held compressed once this much has been appended (0: never)
    } cases[] = {{&text, 0, 1},
                 {&text, 3000, 1},
                 {&text, piece - 1, 4096},
                 {&text, piece, piece},
                 {&text, piece + 1, 100000},
                 {&text, 5 * piece + 77, 1 << 20},
                 {&text, 2 * piece + 5, 1},
                 {&noise, 3 * piece, 70000},
                 {&text, 5 * piece + 77, 4096, 2 * piece},      // held, then compressed twice on the way
                 {&text, 5 * piece + 77, 1 << 20, size_t(-1)},  // all held to the end
                 {&noise, 3 * piece, 70000, piece},
                 {&text, 5 * piece + 77, 4096, size_t(-1), 2 * piece + 4096},  // held, let go midway, held again
                 {&text, 3 * piece, 1, size_t(-1), 3 * piece}};                // let go just before the end
    for (const auto& c : cases) {
        const std::string data = c.source->substr(0, c.size);
        GzipPieces gz(5, c.held);
        // For size 0 the loop does not run, so finish() must give a valid empty stream without any
        // append().
        for (size_t at = 0; at < data.size(); at += c.step) {
            gz.append(std::string_view(data).substr(at, c.step));
            if (c.heldGoAt && at + c.step == c.heldGoAt) gz.compressHeld();
        }
        std::string out;
        ASSERT_TRUE(gz.finish(out)) << c.size;
        // Noise cannot shrink, and an empty text still costs a header and trailer, so the size is
        // checked for the longer texts only.
        if (c.source == &text && c.size > 1000) {
            EXPECT_LT(out.size(), data.size() / 2) << c.size;
        }
        EXPECT_TRUE(kvtest::gunzip(out) == data)
            << c.size << " in steps of " << c.step << ", held " << c.held << ", let go at " << c.heldGoAt;
    }
}

TEST(JsonResponse, AnAnswerInPartsIsTheWholeAnswer) {
    // A summary-like record: a long list of small records beside plain fields.
    kv::List days;
    // Every third note is Cyrillic text with quotes that need escaping; the others are null. Many
    // small records make a summary that has to be written out at length.
    for (int i = 0; i < 6000; ++i)
        days.emplace_back(kv::Record{{"date", "2024-01-" + std::to_string(i % 28 + 1)},
                                     {"km", int64_t(i * 37 % 900)},
                                     {"note", i % 3 ? kv::Value() : kv::Value("карта \"вкарана\"")}});
    kv::Record big{{"days", std::move(days)}, {"kind", "card"}, {"warnings", kv::List{}}};
    const kv::Record small{{"a", kv::List{int64_t(1), "b"}}};
    // The decoder's part: past a piece, so that pieces of it are held when
    // the summary is appended.
    std::string raw = "{\"x\":[";
    // Stops just past one and a half pieces: one full piece and part of a second. Each number
    // leaves a comma behind, which the closing 0 makes valid JSON.
    for (int i = 0; raw.size() < GzipPieces::kPieceBytes * 3 / 2; ++i) raw += std::to_string(i * 7919 % 100003) + ",";
    raw += "0]}";
    // Once as it comes with spare threads idle, once with all of them busy
    // (the answer is then compressed whole at the end).
    struct Busy {
        // Occupies every spare thread: the test holds this mutex and each job blocks on it. The
        // jobs stay blocked until the destructor runs.
        std::mutex hold;
        std::unique_lock<std::mutex> holding{hold, std::defer_lock};
        JobsDone jobs;
        void start() {
            holding.lock();
            for (;;) {
                // Counted before the thread is asked for, since the job could otherwise finish
                // before it was counted. When no thread takes the job, the finished() after the if
                // takes the count back.
                jobs.started();
                if (trySpareThread([this] {
                        { std::lock_guard<std::mutex> wait(hold); }
                        // Called after the inner block has let go of the mutex, so that no job
                        // still touches it once wait() returns and the members are destroyed.
                        jobs.finished();
                    }))
                    continue;
                jobs.finished();
                break;
            }
        }
        ~Busy() {
            // The unlock must come before wait(): the jobs need the mutex to finish, and waiting
            // while holding it would never end.
            if (holding.owns_lock()) holding.unlock();
            jobs.wait();
        }
    } spares;
    // The busy round has to be second, because the spare threads are not released until the test
    // ends.
    for (bool busy : {false, true}) {
        if (busy) {
            spares.start();
            ASSERT_FALSE(spareThreadIdle());
        }
        for (const kv::Record* r : {static_cast<const kv::Record*>(&big), &small}) {
            for (const char* accept : {"gzip", ""}) {
                HttpRequest req;
                if (*accept) req.headers.push_back({"Accept-Encoding", accept});
                // The same answer is made twice: as one finished text here, and in parts through
                // JsonAnswer below.
                MemResponse whole;
                std::string text = "{\"raw\":" + raw + ",\"summary\":";
                kv::appendJSON(text, *r);
                text += "}";
                writeJSONText(whole, req, 200, text);
                MemResponse parts;
                JsonAnswer answer(req);
                answer.append("{\"raw\":");
                answer.append(raw);
                answer.append(",\"summary\":");
                // A record is written out as JSON by append(), while the string parts go in as
                // they are, so the caller must supply the braces, names and commas around it.
                answer.append(*r);
                answer.append("}");
                answer.send(parts, 200);
                const bool gzipped = parts.header("Content-Encoding") == "gzip";
                EXPECT_EQ(gzipped, whole.header("Content-Encoding") == "gzip") << accept;
                EXPECT_EQ(parts.header("Content-Type"), "application/json");
                EXPECT_EQ(parts.status, 200);
                // The compressed bytes may differ with how the text was cut, so the two answers
                // are compared only after unpacking.
                const std::string plainParts = gzipped ? kvtest::gunzip(parts.body) : parts.body;
                const std::string plainWhole = gzipped ? kvtest::gunzip(whole.body) : whole.body;
                EXPECT_TRUE(plainParts == plainWhole) << accept << " " << r->size() << (busy ? " busy" : "");
                EXPECT_EQ(plainParts, text + "\n") << accept;
            }
        }
    }
}

TEST(SideBySide, NoMoreJobsOrBytesAtOnceThanAllowedAndALargeOneAlone) {
    std::atomic<int> running{0}, most{0}, bigWithOthers{0}, done{0};
    {
        // Two jobs at once and 100 bytes in all: two of 40 fit, a third would break both limits.
        // The inner block makes the destructor wait before the counters are read.
        SideBySide jobs(2, 100);
        auto job = [&](bool big) {
            // big is copied because it is a parameter of the outer lambda and is gone by the time
            // the job runs; the counters outlive jobs and can be held by reference.
            return [&, big] {
                int now = ++running;
                // Raises most to now unless it is already as high. A failed exchange reloads seen,
                // so a larger value set by another thread is not overwritten.
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                if (big && now != 1) ++bigWithOthers;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Looks again after the sleep, to catch a job that started while the large one was
                // running.
                if (big && running != 1) ++bigWithOthers;
                --running;
                ++done;
            };
        };
        for (int i = 0; i < 6; ++i) jobs.run(40, job(false));
        jobs.run(150, job(true));  // over the budget: by itself
        for (int i = 0; i < 3; ++i) jobs.run(40, job(false));
    }  // waits for all
    EXPECT_EQ(done, 10);
    // An upper limit only: how many jobs really overlap depends on the scheduler.
    EXPECT_LE(most, 2);
    EXPECT_EQ(bigWithOthers, 0);
}

TEST(SideBySide, JobsWaitInOrderUpToTheirBytesAndWaitingOnesCanBeDropped) {
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::vector<int> order;
    {
        // One job at a time, 100 bytes running and 50 bytes waiting. The mutex, condition and
        // order list are declared outside this block because jobs use them until the destructor
        // has waited.
        SideBySide jobs(1, 100, 50);
        auto job = [&](int n, bool hold) {
            return [&, n, hold] {
                std::unique_lock<std::mutex> lock(mu);
                order.push_back(n);
                // Waiting gives up the mutex, so the test can take it to set release. If job 1
                // starts late and release is already true, it goes straight on.
                if (hold) cv.wait(lock, [&] { return release; });
            };
        };
        jobs.run(10, job(1, true));  // runs, and holds the only place
        // These wait (40 bytes of the 50 that may), and run() returns.
        jobs.run(20, job(2, false));
        jobs.run(20, job(3, false));
        jobs.dropWaiting();
        // With 2 and 3 dropped, only these 20 bytes wait. Had they stayed, 60 bytes would exceed
        // the 50 allowed to wait.
        jobs.run(20, job(4, false));
        {
            std::lock_guard<std::mutex> lock(mu);
            release = true;
        }
        cv.notify_all();
    }  // waits for all
    EXPECT_EQ(order, (std::vector<int>{1, 4}));
}

TEST(DecoderNotes, FilterAndText) {
    std::string log =
        "2024/01/02 10:00:00 warn: a\n"
        "2024/01/02 10:00:00 error: pk file missing\n"
        "2024/01/02 10:00:00 Warning: capital W only\n"
        "2024/01/02 10:00:00 info: loaded certificates error\n"
        "2024/01/02 10:00:00 error: length 0 < 4\n"
        "nospaceerror\n"
        "one error\n"
        "2024/01/02 10:00:00 error: last one\n";
    // At most two leading words are cut off as date and time: "one error" has one and leaves
    // "error", while "nospaceerror" has none and stays whole. The missing-pk, capital "Warning",
    // certificates and "length 0 < 4" lines must give no note.
    std::vector<std::string> want = {"warn: a", "nospaceerror", "error", "error: last one"};
    EXPECT_EQ(decoderNotes(log), want);
    // A decoder writing text lines the Windows way: no note ends in "\r".
    EXPECT_EQ(decoderNotes("2024/01/02 10:00:00 warn: a\r\n2024/01/02 10:00:00 error: b\r\n"),
              (std::vector<std::string>{"warn: a", "error: b"}));
}

TEST(Flags, ParseAndRefuse) {
    // addr and noWindow count only when the outcome is Run. The first plain word ends the flags,
    // which is why "-bogus" after "rest" is not refused. Leading zeros in a port are allowed and
    // kept as written, but do not hide a value that is too large.
    struct Case {
        std::vector<std::string> args;
        FlagsOutcome outcome;
        std::string addr;
        bool noWindow;
    } cases[] = {
        {{}, FlagsOutcome::Run, "127.0.0.1:0", false},
        {{"-addr", "127.0.0.1:8080"}, FlagsOutcome::Run, "127.0.0.1:8080", false},
        {{"-addr=127.0.0.1:9", "-no-window"}, FlagsOutcome::Run, "127.0.0.1:9", true},
        {{"--no-window=false"}, FlagsOutcome::Run, "127.0.0.1:0", false},
        {{"-no-window", "rest", "-bogus"}, FlagsOutcome::Run, "127.0.0.1:0", true},
        {{"-h"}, FlagsOutcome::Help, "", false},
        {{"-help"}, FlagsOutcome::Help, "", false},
        {{"-bogus"}, FlagsOutcome::Bad, "", false},
        {{"-addr"}, FlagsOutcome::Bad, "", false},
        {{"-no-window=maybe"}, FlagsOutcome::Bad, "", false},
        // A port is 0 to 65535; a larger number would wrap around.
        {{"-addr", "127.0.0.1:65535"}, FlagsOutcome::Run, "127.0.0.1:65535", false},
        {{"-addr", "[::1]:00080"}, FlagsOutcome::Run, "[::1]:00080", false},
        {{"-addr", "127.0.0.1:65536"}, FlagsOutcome::Bad, "", false},
        {{"-addr=127.0.0.1:99999"}, FlagsOutcome::Bad, "", false},
        {{"-addr", ":000000000099999"}, FlagsOutcome::Bad, "", false},
        {{"-addr", "127.0.0.1:123456789012345678901234567890"}, FlagsOutcome::Bad, "", false},
    };
    for (const auto& c : cases) {
        Flags f;
        std::string msg;
        FlagsOutcome o = parseFlags(c.args, "kestrelview", f, msg);
        EXPECT_EQ(o, c.outcome);
        if (o == FlagsOutcome::Run) {
            EXPECT_EQ(f.addr, c.addr);
            EXPECT_EQ(f.noWindow, c.noWindow);
        } else {
            // Help and Bad both have to return the usage text, recognised here by the descriptions
            // of the two flags.
            EXPECT_NE(msg.find("listen address (default: random local port)"), std::string::npos);
            EXPECT_NE(msg.find("do not open a window; print the URL"), std::string::npos);
        }
    }
}

TEST(Detect, CardPrefixesAndUnits) {
    // The length is given because a plain literal would end at the zero byte and pass only two
    // bytes.
    EXPECT_EQ(detectKind(std::string("\x05\x0E\x00", 3)), "card");
    EXPECT_EQ(detectKind(std::string("\x05\x28\x00", 3)), "card");
    EXPECT_EQ(detectKind(std::string("\xC1\x0A\x00", 3)), "card");
    EXPECT_EQ(detectKind(std::string("\x05\x09\x00", 3)), std::nullopt);  // not a card file
    EXPECT_EQ(detectKind(std::string("\x05\x29\x00", 3)), std::nullopt);
    EXPECT_EQ(detectKind(std::string("\x76\x21\x00", 3)), "vu");
    // The first byte alone does not decide: 76 21 00 is a unit, 76 06 05 a card.
    EXPECT_EQ(detectKind(std::string("\x76\x06\x05", 3)), "card");
    // The same two bytes that begin a unit above, but without a third there is no answer.
    EXPECT_EQ(detectKind("\x76\x21"), std::nullopt);
}
