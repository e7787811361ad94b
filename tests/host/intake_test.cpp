// Uploads through the real executable and the stand-in decoder: size caps,
// kind detection, decoder failures, notes, the deadline, merge counts.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/json.h"
#include "harness.h"

using kvtest::Host;
using kvtest::Reply;
using kvtest::Upload;

namespace {

// A body that is not JSON, or whose top level is not an object, gives an empty record instead of a
// test failure. The tests therefore check the status as well as the fields.
kv::Record json(const Reply& r) {
    kv::Value v;
    if (!kv::parseJSON(r.body, v) || !v.isRecord()) return {};
    return v.asRecord();
}

std::string detail(const Reply& r) { return kvtest::errorDetail(r); }

// The decoder's output as the host passed it back, and the summary.
kv::Record raw(const Reply& r) {
    // v keeps its own value because the record returned by json(r) is a temporary that is gone at
    // the end of this statement.
    kv::Value v = json(r).at("raw");
    return v.isRecord() ? v.asRecord() : kv::Record{};
}
kv::Record summary(const Reply& r) {
    kv::Value v = json(r).at("summary");
    return v.isRecord() ? v.asRecord() : kv::Record{};
}

std::string cmd(const std::string& c) { return "\x76" + c + "\n"; }

}  // namespace

// One Host serves every test of this suite, so its log and state carry over from test to test. A
// test that needs another environment starts its own Host, as the two at the end of the file do.
class Intake : public ::testing::Test {
protected:
    // A failed start is not reported here: host is then set but not ok(), which is why each test
    // begins by asserting ok().
    static void SetUpTestSuite() { host = std::make_unique<Host>(); }
    static void TearDownTestSuite() { host.reset(); }
    static std::unique_ptr<Host> host;
    // The query is appended as it stands, so a caller has to include the leading '?'. The field
    // must be called "file", the name /api/parse looks for.
    static Reply parse(const std::string& data, const std::string& query = "", const std::string& name = "f.ddd") {
        return host->upload("/api/parse" + query, {{"file", name, data}});
    }
};
std::unique_ptr<Host> Intake::host;

TEST_F(Intake, KindDetectionAndOverride) {
    ASSERT_TRUE(host->ok());
    struct Case {
        // The explicit lengths matter where the data holds a zero byte: "\xC1\x08\x00" taken as a
        // plain C string would end after two bytes and test a different input.
        std::string data, query, mode;  // mode "" means refused as not a tachograph file
    } cases[] = {
        {"\x76ok", "", "-vu"},                       // three bytes starting with 'v'
        {std::string("\x05\x04ok", 4), "", "-card"}, // a card file identifier
        {std::string("\xC1\x08\x00", 3), "", "-card"},
        {std::string("\x76\x06ok", 4), "", "-card"},  // a card read out through a unit
        {std::string("\x05\x04", 2), "", ""},        // too short, whatever its prefix
        {"\x76o", "", ""},
        {"PK\x03\x04zip", "", ""},
        {"\x76ok", "?kind=card", "-card"},           // the query decides without looking
        {"PKzip", "?kind=vu", "-vu"},
        {"\x76ok", "?kind=CARD", "-vu"},             // anything else: detection
        {"\x76ok", "?kind=x&kind=card", "-vu"},      // the first value counts
    };
    for (const auto& c : cases) {
        Reply r = parse(c.data, c.query, "a.ddd");
        // A refusal names the uploaded file first, so the expected text starts with the a.ddd
        // passed above.
        if (c.mode.empty()) {
            EXPECT_EQ(r.status, 422) << c.data;
            EXPECT_EQ(detail(r), "a.ddd: това не изглежда като тахографски .DDD файл (нито шофьорска карта, нито "
                                 "бордово устройство).");
        } else {
            // Stops at the first wrong status, since an error answer has no decoder output from
            // which the mode could be read.
            ASSERT_EQ(r.status, 200) << c.data << c.query << r.body;
            EXPECT_EQ(raw(r).at("mode"), kv::Value(c.mode)) << c.data << c.query;
        }
    }
}

TEST_F(Intake, SummaryCarriesHostKeysAndRawIsTheDecoderOutput) {
    ASSERT_TRUE(host->ok());
    Reply r = parse(cmd("ok"), "", "my card.ddd");
    ASSERT_EQ(r.status, 200) << r.body;
    kv::Record s = summary(r);
    EXPECT_EQ(s.at("file_name"), kv::Value("my card.ddd"));
    EXPECT_EQ(s.at("file_size"), kv::Value(4.0));  // numbers read back as doubles
    EXPECT_EQ(s.at("keys_loaded"), kv::Value(false));
    // Without notes the key is still there and holds an empty list.
    EXPECT_EQ(s.at("parser_notes"), kv::Value(kv::List{}));
    EXPECT_EQ(s.at("kind"), kv::Value("vu"));
    // The decoder saw the whole file on its standard input, and the JSON
    // comes back without HTML escaping.
    EXPECT_EQ(raw(r).at("size"), kv::Value(4.0));
    // Searched in the body as received: once parsed, an escaped "<" and a plain one give the same
    // string, and the difference would be lost.
    EXPECT_NE(r.body.find("\"html\":\"</script>&<\""), std::string::npos);
}

TEST_F(Intake, SizeCapIsTwentyMebibytes) {
    ASSERT_TRUE(host->ok());
    std::string data = cmd("ok");
    // Growing the string keeps the command line at its start, so the decoder still reads "ok", and
    // fills the rest with 'x' up to 20 * 1024 * 1024 = 20971520 bytes.
    data.resize(20 * 1024 * 1024, 'x');
    // The multipart framing makes the request itself larger than 20 MiB. That it passes shows the
    // cap applies to the file's data, with the limit itself still allowed.
    Reply exact = parse(data, "", "big.ddd");
    EXPECT_EQ(exact.status, 200) << exact.body.substr(0, 300);
    EXPECT_EQ(raw(exact).at("size"), kv::Value(20971520.0));
    // One byte over the limit is enough for the refusal.
    data.push_back('x');
    Reply over = parse(data, "", "big.ddd");
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(detail(over), "big.ddd: файлът е твърде голям (макс. 20 MB).");
}

TEST_F(Intake, DecoderFailuresAre422) {
    ASSERT_TRUE(host->ok());
    struct Case {
        // Each command makes the decoder fail in another way. The answer is the same general
        // sentence, and only fail-notes has the decoder's own error line added behind it.
        std::string command, text;
    } cases[] = {
        {"json-exit1", "Файлът не можа да бъде декодиран."},  // output does not count on a non-zero exit
        {"empty", "Файлът не можа да бъде декодиран."},
        {"array", "Файлът не можа да бъде декодиран."},
        {"fail-notes", "Файлът не можа да бъде декодиран. error: bad block at offset 12"},
    };
    for (const auto& c : cases) {
        Reply r = parse(cmd(c.command));
        EXPECT_EQ(r.status, 422) << c.command;
        EXPECT_EQ(detail(r), c.text) << c.command;
        EXPECT_EQ(r.header("content-type"), "application/json");
    }
    // The log holds the same text as the answer, preceded by the status.
    EXPECT_NE(host->readLog().find("api error 422: Файлът не можа да бъде декодиран."), std::string::npos);
}

TEST_F(Intake, NotesAreFilteredAndCappedAtFifty) {
    ASSERT_TRUE(host->ok());
    // The four expected entries are the two numbered notes and two further lines, "warnonly" and
    // "warn", so a line counts as a note without a colon or any text after "warn".
    Reply few = parse(cmd("notes:2"));
    ASSERT_EQ(few.status, 200);
    kv::List expected = {"warn: note 1", "warn: note 2", "warnonly", "warn"};
    EXPECT_EQ(summary(few).at("parser_notes"), kv::Value(expected));

    Reply many = parse(cmd("notes:60"));
    ASSERT_EQ(many.status, 200);
    // A named record, because notes below may refer into it; the temporary from summary(many)
    // would not outlive its statement.
    kv::Record manySummary = summary(many);
    ASSERT_TRUE(manySummary.at("parser_notes").isList());
    const kv::List& notes = manySummary.at("parser_notes").asList();
    ASSERT_EQ(notes.size(), 50u);
    EXPECT_EQ(notes.front(), kv::Value("warn: note 1"));
    // Of 60 notes the first 50 are kept in order and the tail is dropped: the list runs from note
    // 1 to note 50.
    EXPECT_EQ(notes.back(), kv::Value("warn: note 50"));
}

TEST_F(Intake, LargeDecoderOutputDoesNotDeadlockAndIsCompressed) {
    ASSERT_TRUE(host->ok());
    // Ten million characters are far more than a pipe buffers. A host that waited for the decoder
    // to exit before reading its output would hang here, with the decoder blocked on writing.
    Reply r = host->upload("/api/parse", {{"file", "f.ddd", cmd("big:10000000")}},
                           {{"Accept-Encoding", "deflate, gzip"}});
    ASSERT_EQ(r.status, 200);
    // gzip is picked although deflate comes first in the list. The harness has already unpacked
    // r.body, so the size check below sees the plain JSON.
    EXPECT_TRUE(r.gzipped);
    EXPECT_EQ(raw(r).at("big").asString().size(), 10000000u);
    Reply upper = host->upload("/api/parse", {{"file", "f.ddd", cmd("ok")}}, {{"Accept-Encoding", "GZIP"}});
    EXPECT_FALSE(upper.gzipped);  // the match is case-sensitive
}

TEST_F(Intake, RequestShapeErrors) {
    ASSERT_TRUE(host->ok());
    Reply get = host->get("/api/parse");
    EXPECT_EQ(get.status, 405);
    // The wrong method gets a short plain text, unlike the JSON "detail" of the other errors in
    // this test.
    EXPECT_EQ(get.body, "method\n");
    EXPECT_EQ(host->get("/api/merge").status, 405);
    Reply notMultipart = host->request("POST", "/api/parse", "hello", {{"Content-Type", "text/plain"}});
    EXPECT_EQ(notMultipart.status, 400);
    EXPECT_EQ(detail(notMultipart), "Невалидна заявка.");
    // The body ends inside the first part's headers, with neither the blank line after them nor a
    // closing boundary.
    Reply cut = host->request("POST", "/api/parse", "--b\r\nContent-Disposition: form-data; name=\"file\"",
                              {{"Content-Type", "multipart/form-data; boundary=b"}});
    EXPECT_EQ(cut.status, 400);
    // "files" is the field of /api/merge. A request that is well formed but has no "file" part
    // gets a message of its own.
    Reply otherField = host->upload("/api/parse", {{"files", "a.ddd", cmd("ok")}, {"note", "", "text value"}});
    EXPECT_EQ(otherField.status, 400);
    EXPECT_EQ(detail(otherField), "Няма файл.");
    // "PK" would be refused as too short if it were looked at, so the 200 shows that the second
    // file is not even checked.
    Reply second = host->upload("/api/parse", {{"file", "one.ddd", cmd("ok")}, {"file", "two.ddd", "PK"}});
    EXPECT_EQ(second.status, 200);  // only the first file of the field counts
    EXPECT_EQ(summary(second).at("file_name"), kv::Value("one.ddd"));
}

TEST_F(Intake, MergeTakesTwoToSixtyFiles) {
    ASSERT_TRUE(host->ok());
    const std::string refusal = "Изберете от 2 до 60 файла от една и съща карта или МПС.";
    Reply one = host->upload("/api/merge", {{"files", "a.ddd", cmd("ok")}});
    EXPECT_EQ(one.status, 422);
    EXPECT_EQ(detail(one), refusal);
    // 61 files are one more than allowed; one file above is one too few. Both ends of the range
    // give the same refusal.
    std::vector<Upload> many(61, Upload{"files", "a.ddd", cmd("ok")});
    Reply tooMany = host->upload("/api/merge", many);
    EXPECT_EQ(tooMany.status, 422);
    EXPECT_EQ(detail(tooMany), refusal);

    Reply two =
        host->upload("/api/merge", {{"files", "same.ddd", cmd("vin:V1")}, {"files", "same.ddd", cmd("vin:V1")}});
    ASSERT_EQ(two.status, 200) << two.body;
    // Equal names are neither merged nor renamed: merged_from has one entry per upload.
    EXPECT_EQ(raw(two).at("merged_from"), kv::Value(kv::List{"same.ddd", "same.ddd"}));

    // One unusable file refuses the whole merge, even though the other two would be enough for
    // one, and the message names that file.
    Reply badThird = host->upload(
        "/api/merge", {{"files", "a.ddd", cmd("ok")}, {"files", "b.ddd", cmd("ok")}, {"files", "c.txt", "hi"}});
    EXPECT_EQ(badThird.status, 422);
    EXPECT_EQ(detail(badThird), "c.txt: това не изглежда като тахографски .DDD файл (нито шофьорска карта, нито "
                                "бордово устройство).");
    // Files are decoded side by side: the third is refused at once while the
    // second is still with the decoder, yet the second's error is the answer.
    Reply twoBad = host->upload(
        "/api/merge", {{"files", "a.ddd", cmd("ok")}, {"files", "b.ddd", cmd("fail-notes")}, {"files", "c.txt", "hi"}});
    EXPECT_EQ(twoBad.status, 422);
    EXPECT_EQ(detail(twoBad), "Файлът не можа да бъде декодиран. error: bad block at offset 12");
}

TEST_F(Intake, LivenessStreamGreetsAndIsCounted) {
    ASSERT_TRUE(host->ok());
    // Written by hand and sent through raw(), which stops reading at the greeting, as an event
    // stream is not expected to end by itself.
    std::string req = "GET /api/alive HTTP/1.1\r\nHost: " + host->hostPort() + "\r\nCookie: kv=" + host->token() + "\r\n\r\n";
    std::string got = host->raw(req, ": connected\n\n", 3000);
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    EXPECT_NE(got.find("Content-Type: text/event-stream\r\n"), std::string::npos);
    EXPECT_NE(got.find("Cache-Control: no-cache\r\n"), std::string::npos);
    // In an event stream a line that starts with a colon is a comment, so the greeting reaches the
    // client without raising an event.
    EXPECT_NE(got.find(": connected\n\n"), std::string::npos);
}

TEST_F(Intake, ExpectContinueGetsItsInterimAnswerBeforeTheBody) {
    ASSERT_TRUE(host->ok());
    std::string body = kvtest::multipartBody({{"file", "c.ddd", cmd("ok")}}, "b");
    // Head and body have to travel on the same connection, so the client lives through both
    // exchanges.
    kvtest::RawClient client(host->hostPort());
    // Content-Length announces the body although none of it is sent yet; the server has to answer
    // from the headers alone.
    std::string head = "POST /api/parse HTTP/1.1\r\nHost: " + host->hostPort() + "\r\nCookie: kv=" + host->token() +
                       "\r\nContent-Type: multipart/form-data; boundary=b\r\nExpect: 100-continue\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n";
    std::string interim = client.exchange(head, "\r\n\r\n", 3000);
    EXPECT_EQ(interim.rfind("HTTP/1.1 100 Continue\r\n", 0), 0u) << interim;
    // The mode stands in the JSON body, so once it shows up the final status line has arrived too.
    std::string answer = client.exchange(body, "\"mode\":\"-vu\"", 5000);
    EXPECT_NE(answer.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << answer.substr(0, 300);
    EXPECT_NE(answer.find("\"mode\":\"-vu\""), std::string::npos);
}

// An upload read in large steps, and a request sent right behind it on the
// same connection: the upload arrives whole, the next request is kept and
// answered after it.
TEST_F(Intake, ARequestRightBehindAnUploadIsAnsweredAfterIt) {
    ASSERT_TRUE(host->ok());
    const std::string data = cmd("ok") + std::string(300000, 'p');
    std::string body = kvtest::multipartBody({{"file", "c.ddd", data}}, "b");
    kvtest::RawClient client(host->hostPort());
    // Starts with the line end of the request line and ends after the Cookie line, so more headers
    // can follow. The health request adds one more "\r\n" as the blank line that closes its head.
    const std::string cookie = "\r\nHost: " + host->hostPort() + "\r\nCookie: kv=" + host->token() + "\r\n";
    const std::string both = "POST /api/parse HTTP/1.1" + cookie +
                             "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body + "GET /api/health HTTP/1.1" + cookie +
                             "\r\n";
    // The health body is the last thing expected, so reading up to it collects both answers.
    std::string got = client.exchange(both, "{\"ok\":true}", 10000);
    // The data is 4 + 300000 bytes, so "size":300004 proves that nothing was lost. The opening
    // quote keeps "file_size" from matching.
    const size_t parsed = got.find("\"size\":" + std::to_string(data.size()) + ",");
    const size_t health = got.find("{\"ok\":true}");
    ASSERT_NE(parsed, std::string::npos) << got.substr(0, 400);
    ASSERT_NE(health, std::string::npos) << got.substr(0, 400);
    EXPECT_LT(parsed, health);
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got.substr(0, 300);
}

TEST(IntakeDeadline, SlowDecoderIsKilledAndReaped) {
    // The limit is passed in the environment of the program, so this test needs a Host of its own.
    Host host({"KESTRELVIEW_DECODER_TIMEOUT_MS=700"});
    ASSERT_TRUE(host.ok());
    auto t0 = std::chrono::steady_clock::now();
    Reply r = host.upload("/api/parse", {{"file", "slow.ddd", cmd("sleep")}});
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(r.status, 504);
    EXPECT_EQ(detail(r), "Обработката на файла отне твърде дълго.");
    // The bound lies well above the 700 ms limit and well below the decoder's sleep, which leaves
    // room for a slow machine.
    EXPECT_LT(took, std::chrono::seconds(10));  // killed, not waited for (the sleep lasts 30 s)
    // No decoder is left behind, not even as a zombie.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // childrenOf also lists zombies, so an empty result means the decoder was both ended and
    // waited for. The pause before it gives the host time to do so.
    EXPECT_TRUE(kvtest::childrenOf(host.pid()).empty());
}

TEST(IntakeMissingDecoder, SaysToReinstall) {
    Host host({"KESTRELVIEW_DECODER=/nonexistent/dddparser"});
    // A missing decoder does not stop the program from starting; it shows only on an upload and in
    // the health answer.
    ASSERT_TRUE(host.ok());
    Reply r = host.upload("/api/parse", {{"file", "a.ddd", cmd("ok")}});
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(detail(r), "Липсва програмата за декодиране (dddparser) — преинсталирайте Kestrelview.");
    EXPECT_EQ(host.get("/api/health").body, "{\"ok\":false}\n");
}
