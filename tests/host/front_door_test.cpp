// The real executable on loopback: who gets in, what the index page carries,
// and the headers on every answer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "engine/analysis/rule_text.h"
#include "engine/core/value_path.h"
#include "harness.h"

using kvtest::Host;
using kvtest::RawClient;
using kvtest::Reply;

class FrontDoor : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host = std::make_unique<Host>(); }
    static void TearDownTestSuite() { host.reset(); }
    static std::unique_ptr<Host> host;

    static void expectSecurityHeaders(const Reply& r) {
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
        EXPECT_EQ(r.header("x-frame-options"), "DENY");
    }
};
std::unique_ptr<Host> FrontDoor::host;

TEST_F(FrontDoor, TokenInAddressSetsCookieAndRedirectsEveryTime) {
    ASSERT_TRUE(host->ok());
    // Typed into the address bar, or from the program's own origin: a
    // redirect, on which the browser sends the cookie back.
    const std::vector<std::pair<std::string, std::string>> sameSite[] = {
        {}, {{"Sec-Fetch-Site", "none"}}, {{"Sec-Fetch-Site", "same-origin"}}, {{"Sec-Fetch-Site", "Same-Origin"}}};
    for (const auto& headers : sameSite) {
        for (int i = 0; i < 2; ++i) {  // the token is checked before the cookie
            Reply r = host->get("/?t=" + host->token(), i == 1, headers);
            std::string what = headers.empty() ? "no header" : headers[0].second;
            EXPECT_EQ(r.status, 302) << what;
            EXPECT_EQ(r.header("location"), "/") << what;
            EXPECT_EQ(r.header("set-cookie"), "kv=" + host->token() + "; Path=/; HttpOnly; SameSite=Strict") << what;
            expectSecurityHeaders(r);
        }
    }
}

TEST_F(FrontDoor, TokenFromAnotherSiteGetsAPageOfOurOwn) {
    ASSERT_TRUE(host->ok());
    // A browser drops the SameSite=Strict cookie on a redirect that began on
    // another site (a file:// start page), so those get a page that sets the
    // cookie and moves on to "/" from the program's own origin.
    const std::pair<std::string, std::string> crossSite[] = {{"Sec-Fetch-Site", "cross-site"},
                                                             {"Sec-Fetch-Site", "same-site"},
                                                             {"Origin", "null"},
                                                             {"Origin", "file://"}};
    for (const auto& header : crossSite) {
        std::string what = header.first + ": " + header.second;
        Reply r = host->get("/?t=" + host->token(), false, {header});
        EXPECT_EQ(r.status, 200) << what;
        EXPECT_EQ(r.header("location"), "") << what;
        EXPECT_EQ(r.header("set-cookie"), "kv=" + host->token() + "; Path=/; HttpOnly; SameSite=Strict") << what;
        EXPECT_EQ(r.header("cache-control"), "no-store") << what;
        EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8") << what;
        EXPECT_NE(r.body.find("<meta http-equiv=\"refresh\" content=\"0;url=/\">"), std::string::npos) << r.body;
        EXPECT_NE(r.body.find("<script>location.replace(\"/\")</script>"), std::string::npos) << r.body;
        EXPECT_EQ(r.body.find(host->token()), std::string::npos) << r.body;
        expectSecurityHeaders(r);
    }
    // Without the token the answer stays "forbidden", whatever the site.
    Reply wrong = host->get("/?t=wrong", false, {{"Sec-Fetch-Site", "cross-site"}});
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.body, "forbidden\n");
}

TEST_F(FrontDoor, WithoutTheCookieEverythingIsForbidden) {
    ASSERT_TRUE(host->ok());
    const std::string t = host->token();
    const char* targets[] = {"/?t=wrong", "/", "/static/app.js?t=", "/static/index.html", "/desktop/desktop.js",
                             "/api/health", "/api/parse", "/api/alive", "/no/such/page"};
    for (const char* target : targets) {
        std::string tg = target;
        if (tg == "/static/app.js?t=") tg += t;  // the query token counts on "/" only
        Reply r = host->get(tg, false);
        EXPECT_EQ(r.status, 403) << tg;
        EXPECT_EQ(r.body, "forbidden\n") << tg;
        expectSecurityHeaders(r);
    }
    Reply wrongCookie = host->get("/api/health", false, {{"Cookie", "kv=" + std::string(32, '0')}});
    EXPECT_EQ(wrongCookie.status, 403);
    Reply shortCookie = host->get("/api/health", false, {{"Cookie", "kv=" + t.substr(0, 31)}});
    EXPECT_EQ(shortCookie.status, 403);
    Reply firstCookieCounts = host->get("/api/health", false, {{"Cookie", "kv=bad; kv=" + t}});
    EXPECT_EQ(firstCookieCounts.status, 403);
    Reply amongOthers = host->get("/api/health", false, {{"Cookie", "a=1; kv=" + t + "; b=2"}});
    EXPECT_EQ(amongOthers.status, 200);
}

TEST_F(FrontDoor, OnlyOurOwnHostAndOriginGetIn) {
    ASSERT_TRUE(host->ok());
    const std::string port = host->hostPort().substr(host->hostPort().rfind(':') + 1);
    struct Case {
        std::string hostHeader;
        int status;
    } hosts[] = {
        {host->hostPort(), 200},
        {"localhost:" + port, 200},
        {"LocalHost:" + port, 200},
        {"127.1.2.3:" + port, 200},
        {"[::1]:" + port, 200},
        {"evil.example:" + port, 403},  // a name of another site, rebound to us by its DNS
        {"evil.example", 403},
        {"127.0.0.1", 403},  // not our port
        {"127.0.0.1:1" + port, 403},
        {"localhost.evil.example:" + port, 403},
        {"127.0.0.1.evil.example:" + port, 403},
        {"192.0.2.7:" + port, 403},  // another address: the listener is on the loopback only
    };
    for (const Case& c : hosts) {
        Reply r = host->get("/api/health", true, {{"Host", c.hostHeader}});
        EXPECT_EQ(r.status, c.status) << "Host: " << c.hostHeader;
        if (c.status == 403) {
            EXPECT_EQ(r.body, "forbidden\n");
        }
        expectSecurityHeaders(r);
    }
    // The token in the address does not help another host either.
    EXPECT_EQ(host->get("/?t=" + host->token(), false, {{"Host", "evil.example:" + port}}).status, 403);

    // A page of another site may not post to us, even with the cookie.
    struct OriginCase {
        std::string method, origin;
        int status;
    } origins[] = {
        {"POST", "http://" + host->hostPort(), 200},
        {"POST", "", 200},  // not from a browser page
        {"POST", "http://evil.example", 403},
        {"POST", "null", 403},
        {"POST", "http://" + host->hostPort() + ".evil.example", 403},
        {"POST", "https://" + host->hostPort(), 403},
        {"GET", "http://evil.example", 200},  // reading is what the cookie guards
    };
    for (const OriginCase& c : origins) {
        std::vector<std::pair<std::string, std::string>> h;
        if (!c.origin.empty()) h.emplace_back("Origin", c.origin);
        Reply r = host->request(c.method, "/api/client-error", c.method == "POST" ? "report" : "", h);
        EXPECT_EQ(r.status, c.status) << c.method << " Origin: " << c.origin;
    }
}

TEST_F(FrontDoor, IndexCarriesPrefsLivenessAndDesktopScripts) {
    ASSERT_TRUE(host->ok());
    Reply r = host->get("/?t=wrong");  // a wrong token with a good cookie is ignored
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.header("cache-control"), "no-cache");
    EXPECT_NE(r.body.find("<head><script>(function(p){try{for(var k in p)localStorage.setItem(k,p[k])}catch(e){}})({})"
                          "</script>"),
              std::string::npos);
    EXPECT_NE(r.body.find("<script>try{new EventSource(\"api/alive\")}catch(e){}</script><script "
                          "src=\"desktop/desktop.js?v=1.3.2\"></script></body>"),
              std::string::npos);
    expectSecurityHeaders(r);
}

TEST_F(FrontDoor, UnknownPathsAre404FromTheIndexRoute) {
    ASSERT_TRUE(host->ok());
    for (const char* target : {"/index.html", "/api/nothing", "/api/alive/", "/static/no-such.js"}) {
        Reply r = host->get(target);
        EXPECT_EQ(r.status, 404) << target;
        EXPECT_EQ(r.body, "404 page not found\n") << target;
        expectSecurityHeaders(r);
    }
}

TEST_F(FrontDoor, EmbeddedFilesAreServedWithTheirTypes) {
    ASSERT_TRUE(host->ok());
    Reply js = host->get("/static/app.js?v=29");
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.header("content-type"), "text/javascript; charset=utf-8");
    EXPECT_FALSE(js.body.empty());
    Reply css = host->get("/static/style.css");
    EXPECT_EQ(css.header("content-type"), "text/css; charset=utf-8");
    Reply desk = host->get("/desktop/desktop.js?v=1.3.2");
    EXPECT_EQ(desk.status, 200);
    expectSecurityHeaders(desk);
    // The rule catalogue's message templates, as the page writes violations in English from them.
    Reply rules = host->get("/api/rule-texts");
    EXPECT_EQ(rules.status, 200);
    EXPECT_EQ(rules.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(rules.body, std::string(kv::ruleTextsJson()));
    kv::Value table;
    ASSERT_TRUE(kv::parseJSON(rules.body, table));
    EXPECT_TRUE(kv::get(table, "continuous_drive", "en").isString());
    EXPECT_EQ(host->get("/api/rule-texts", false).status, 403);  // behind the front door like the rest
}

TEST_F(FrontDoor, DiagnosticRoutes) {
    ASSERT_TRUE(host->ok());
    Reply h = host->get("/api/health");
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.header("content-type"), "application/json");
    EXPECT_EQ(h.body, "{\"ok\":true}\n");  // the stand-in decoder exists

    std::string longReport = "TypeError: x is undefined" + std::string(5000, 'z');
    Reply c = host->request("POST", "/api/client-error", longReport, {});
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(c.body, "{\"ok\":true}\n");
    std::string log = host->readLog();
    size_t at = log.find("client error: TypeError: x is undefined");
    ASSERT_NE(at, std::string::npos);
    size_t eol = log.find('\n', at);
    EXPECT_EQ(eol - at, std::string("client error: ").size() + 4096);  // the rest is cut

    // A report cannot forge log lines: control characters come out escaped.
    Reply forged = host->request("POST", "/api/client-error",
                                 "boom\n2026/01/01 00:00:00 api error 500: forged\r\x1b[2J\\n", {});
    EXPECT_EQ(forged.status, 200);
    log = host->readLog();
    EXPECT_NE(log.find("client error: boom\\n2026/01/01 00:00:00 api error 500: forged\\r\\x1b[2J\\\\n\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n2026/01/01 00:00:00 api error 500: forged"), std::string::npos);

    Reply u = host->get("/api/update");
    kv::Value v;
    ASSERT_TRUE(kv::parseJSON(u.body, v));
    EXPECT_EQ(v.asRecord().at("enabled"), kv::Value(false));
    EXPECT_EQ(v.asRecord().at("version"), kv::Value("1.3.2"));
}

TEST_F(FrontDoor, LogAndDataFolderArePrivate) {
    ASSERT_TRUE(host->ok());
    struct stat st;
    ASSERT_EQ(::stat(host->dataDir().c_str(), &st), 0);
    ASSERT_EQ(::stat((host->dataDir() + "/kestrelview.log").c_str(), &st), 0);
    // Under wine the folder is the user's own through Windows' access rights.
    if (!kvtest::underWine()) {
        ASSERT_EQ(::stat(host->dataDir().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat((host->dataDir() + "/kestrelview.log").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_NE(host->readLog().find("Kestrelview 1.3.2 starting"), std::string::npos);
    // The token never reaches the log.
    EXPECT_EQ(host->readLog().find(host->token()), std::string::npos);
}

// Raw requests whose framing HTTP/1.1 does not allow, or that say at once
// that they are too large to read: each gets its status with a body, and
// then the connection ends, so that no byte after it is taken for another
// request. What the protocol allows is answered and the connection goes on.
TEST_F(FrontDoor, EachRequestTheProtocolRefusesIsAnsweredAndEndsItsConnection) {
    ASSERT_TRUE(host->ok());
    const std::string hostLine = "Host: " + host->hostPort() + "\r\n";
    const std::string cookie = "Cookie: kv=" + host->token() + "\r\n";
    // Sent after each request: a second request, answered only when the
    // first one's end was certain.
    const std::string next = "GET /no/such/page HTTP/1.1\r\n" + hostLine + cookie + "\r\n";
    const std::string nextAnswered = "404 page not found\n";
    auto request = [&](const std::string& line, const std::string& fields) {
        return line + "\r\n" + hostLine + cookie + fields + "\r\n";
    };
    const std::string report = "POST /api/client-error HTTP/1.1";
    const std::string form = "Content-Type: multipart/form-data; boundary=b\r\n";
    const std::string huge = "Content-Length: 2147483648\r\n";
    struct Case {
        std::string name;
        std::string bytes;
        int status;
        std::string body;  // a piece of the answer's body
        bool ends;         // the connection ends after the answer
    } cases[] = {
        {"an unknown transfer coding", request(report, "Transfer-Encoding: xchunked\r\n") + next, 400,
         "Transfer-Encoding", true},
        {"chunked before another coding", request(report, "Transfer-Encoding: chunked, gzip\r\n") + "0\r\n\r\n" + next,
         400, "Transfer-Encoding", true},
        {"another coding before chunked", request(report, "Transfer-Encoding: gzip, chunked\r\n") + "0\r\n\r\n" + next,
         400, "Transfer-Encoding", true},
        {"chunked on two lines",
         request(report, "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n" + next, 400,
         "bad request", true},
        {"chunked from an HTTP/1.0 client",
         request("POST /api/client-error HTTP/1.0", "Transfer-Encoding: chunked\r\n") + "0\r\n\r\n" + next, 400,
         "Transfer-Encoding", true},
        {"Content-Length, then Transfer-Encoding",
         request(report, "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n" + next, 400,
         "bad request", true},
        {"Transfer-Encoding, then Content-Length",
         request(report, "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n") + "0\r\n\r\n" + next, 400,
         "bad request", true},
        {"an unknown coding, then Content-Length",
         request(report, "Transfer-Encoding: gzip\r\nContent-Length: 5\r\n") + "abcde" + next, 400, "bad request",
         true},
        {"two Content-Length values", request(report, "Content-Length: 5\r\nContent-Length: 50\r\n") + "abcde" + next,
         400, "Content-Length", true},
        {"two Host lines", request("GET /api/health HTTP/1.1", hostLine) + next, 400, "Host", true},
        {"no Host", "GET /api/health HTTP/1.1\r\n" + cookie + "\r\n" + next, 400, "Host", true},
        {"a header field over the limit",
         request("GET /api/health HTTP/1.1", "X-Big: " + std::string(70000, 'a') + "\r\n"), 431, "too large", true},
        {"a URL over the limit", request("GET /" + std::string(70000, 'a') + " HTTP/1.1", ""), 414, "URI too long",
         true},
        // Refused by what the header says, before a byte of the body is
        // read (none is sent: an answer after reading would never come).
        {"a file larger than any upload", request("POST /api/parse HTTP/1.1", form + huge), 413,
         "Файлът е твърде голям (макс. 20 MB).", true},
        {"the same, waiting for 100-continue",
         request("POST /api/parse HTTP/1.1", form + huge + "Expect: 100-continue\r\n"), 413,
         "Файлът е твърде голям (макс. 20 MB).", true},
        {"a merge larger than any upload", request("POST /api/merge HTTP/1.1", form + huge), 413,
         "до 60 файла по 20 MB", true},
        // Allowed, and the next request is answered too.
        {"a body in chunks", request(report, "Transfer-Encoding: Chunked\r\n") + "6\r\nreport\r\n0\r\n\r\n" + next, 200,
         "{\"ok\":true}", false},
        {"one length given twice", request(report, "Content-Length: 6\r\nContent-Length: 6\r\n") + "report" + next, 200,
         "{\"ok\":true}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(host->hostPort());
        std::string got = client.exchange(c.bytes, c.ends ? "\x01never" : nextAnswered, 15000);
        ASSERT_GE(got.size(), 12u) << got;
        EXPECT_EQ(got.substr(0, 9), "HTTP/1.1 ") << got.substr(0, 200);
        EXPECT_EQ(std::atoi(got.substr(9, 3).c_str()), c.status) << got.substr(0, 200);
        size_t bodyAt = got.find("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos) << got.substr(0, 200);
        EXPECT_NE(got.find(c.body, bodyAt), std::string::npos) << got.substr(0, 400);
        EXPECT_NE(got.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << got.substr(0, 400);
        if (c.ends) {
            EXPECT_TRUE(client.closed()) << "the connection stays open after " << c.status;
            EXPECT_EQ(got.find(nextAnswered), std::string::npos) << "what came after the request was served";
            EXPECT_EQ(got.find("HTTP/1.1 ", 9), std::string::npos) << got.substr(0, 400);
        } else {
            EXPECT_NE(got.find(nextAnswered), std::string::npos) << got.substr(0, 400);
        }
    }
    EXPECT_EQ(host->get("/api/health").status, 200);
}
