// Cut and empty downloads through the real decoder and POST /api/parse: a download that lost part of itself is answered
// with what it holds and an `incomplete` record that says what is missing; one that holds nothing a reader can use is
// refused with 422. (The command line's status of such a file: analyze_cli_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "decoder/synth/card_writer.h"
#include "decoder/synth/vu_writer.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "harness.h"
#include "real_decoder_suite.h"

using kvtest::Reply;

namespace {

using Bytes = std::vector<uint8_t>;

// Makes three equal days, each with driving from minute 480 to minute 720 and rest around it. The
// dates are passed through unchanged, because the card writer is given plain dates and the unit
// writer full times.
kv::List days(const char* const (&dates)[3]) {
    kv::List out;
    for (const char* date : dates)
        out.push_back(kv::Record{
            {"date", date},
            {"changes", kv::List{kv::Record{{"min", 0}, {"act", "rest"}}, kv::Record{{"min", 480}, {"act", "drive"}},
                                 kv::Record{{"min", 720}, {"act", "rest"}}}}});
    return out;
}

// A failed write is recorded as a test failure, but the function still returns, since an ASSERT
// cannot be used where a value is returned.
Bytes card(int generation) {
    Bytes out;
    std::string err;
    EXPECT_TRUE(synth::writeCard(
        kv::Record{{"generation", generation}, {"days", days({"2024-03-04", "2024-03-05", "2024-03-06"})}}, out, err))
        << err;
    return out;
}

Bytes unit() {
    Bytes out;
    std::string err;
    EXPECT_TRUE(synth::writeVu(
        kv::Record{{"generation", 1},
                   {"days", days({"2024-03-04T23:59:59Z", "2024-03-05T23:59:59Z", "2024-03-06T23:59:59Z"})}},
        out, err))
        << err;
    return out;
}

// The first byte of the header and the position one past the value, so head(f, end) keeps the
// whole entry and offset + 5 is where its value starts.
struct Tlv {
    size_t offset, end;
};

// The TLV with this file identifier and appendix in a card download.
Tlv tlv(const Bytes& f, uint16_t fid, uint8_t appendix) {
    // Walks from header to header. Each has two bytes of identifier, one of appendix and two of
    // length, high byte first: length bytes 01 02 mean 258, so the next header is 263 bytes on.
    // The bound keeps the five header bytes inside the file.
    for (size_t p = 0; p + 5 <= f.size(); p += 5 + (size_t(f[p + 3]) << 8 | f[p + 4]))
        if ((f[p] << 8 | f[p + 1]) == fid && f[p + 2] == appendix)
            return {p, p + 5 + (size_t(f[p + 3]) << 8 | f[p + 4])};
    ADD_FAILURE() << "no such TLV";
    // Reached after the failure is recorded; it just gives the caller a value.
    return {0, 0};
}

// The count must not exceed the file's size, as the end iterator is computed without a check.
Bytes head(const Bytes& f, size_t n) { return Bytes(f.begin(), f.begin() + long(n)); }

// The card without one file and its signature: a download whole in itself that lacks that file.
Bytes without(const Bytes& f, uint16_t fid) {
    // Appendix 0 is the data and 1 its signature. Everything from the start of the first to the
    // end of the second is dropped, which relies on the signature following its data directly.
    const Tlv data = tlv(f, fid, 0), sig = tlv(f, fid, 1);
    Bytes out = head(f, data.offset);
    out.insert(out.end(), f.begin() + long(sig.end), f.end());
    return out;
}

// The size n includes the starting bytes: two of them and n = 102400 give 102398 bytes of fill.
Bytes filled(std::initializer_list<uint8_t> start, size_t n, uint8_t fill) {
    Bytes out(start);
    out.resize(n, fill);
    return out;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::vector<std::string> texts(const kv::Value& v) {
    std::vector<std::string> out;
    for (const kv::Value& x : kv::orList(v)) out.push_back(kv::str(x));
    return out;
}

using Sections = std::vector<std::string>;

class CutDownloads : public kvtest::RealDecoderSuite {};

}  // namespace

TEST_F(CutDownloads, TheSummarySaysWhatIsMissingAndEmptyFilesAreRefused) {
    ASSERT_TRUE(host_->ok()) << host_->startFailure();
    const Bytes gen1 = card(1), gen2 = card(2), vu = unit();
    // The offsets are looked up in the written files, so the cuts below stay in the right place if
    // the writer's sizes change. Appendix 2 picks the activities of the second application on the
    // two-application card.
    const Tlv activity = tlv(gen1, 0x0504, 0), places = tlv(gen1, 0x0506, 0), activity2 = tlv(gen2, 0x0504, 2);
    size_t lastDay = 0;  // the last activities transfer of the unit
    // Keeps overwriting the position, so the last match remains. Zero would mean that none was
    // found, which the next check rules out.
    for (size_t p = 0; p + 1 < vu.size(); ++p)
        if (vu[p] == 0x76 && vu[p + 1] == 0x02) lastDay = p;
    ASSERT_GT(lastDay, 0u);
    // The sections lost when a card ends within its activities. The lists are compared as vectors,
    // so the order counts too.
    const Sections afterActivity = {"activities", "vehicles", "places", "controls", "specific_conditions"};

    // A file can be incomplete without being cut, as the card without its activity file shows. A
    // section is missing when nothing of it is left and partly there when some of it is; days is
    // how many days the summary must still hold.
    struct Case {
        const char* name;
        Bytes file;
        bool incomplete, cut;
        Sections missing, partly, lostDays;
        size_t days;
    };
    // A cut in the places comes after the activities, so all 3 days remain. On the two-application
    // card the first application is intact, which leaves its sections partly there and its 3 days
    // readable, while gnss is lost entirely. The unit loses its last day and keeps 2 of 3.
    const Case cases[] = {
        {"a whole first-generation card", gen1, false, false, {}, {}, {}, 3},
        {"the card cut at 60 % of its length, inside its activities",
         head(gen1, gen1.size() * 6 / 10),
         true,
         true,
         afterActivity,
         {},
         {},
         0},
        {"the card cut right after the header of its activities",
         head(gen1, activity.offset + 5),
         true,
         true,
         afterActivity,
         {},
         {},
         0},
        {"the card cut inside its places",
         head(gen1, places.offset + 100),
         true,
         true,
         {"places", "controls", "specific_conditions"},
         {},
         {},
         3},
        {"the card without its activity file", without(gen1, 0x0504), true, false, {"activities"}, {}, {}, 0},
        {"a two-application card cut inside the second activities",
         head(gen2, activity2.offset + 500),
         true,
         true,
         {"gnss"},
         {"activities", "vehicles", "places", "controls", "specific_conditions"},
         {},
         3},
        {"a whole unit", vu, false, false, {}, {}, {}, 3},
        {"the unit cut inside its last day", head(vu, lastDay + 40), true, true, {}, {"activities"}, {"2024-03-06"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = host_->upload("/api/parse", {{"file", "x.ddd", text(c.file)}});
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
        kv::Value answer;
        ASSERT_TRUE(kv::parseJSON(r.body, answer));
        const kv::Value& summary = kv::get(answer, "summary");
        EXPECT_EQ(kv::orList(kv::get(summary, "days")).size(), c.days);
        const kv::Value& inc = kv::get(summary, "incomplete");
        // A whole download must have no such record at all, not one with empty lists.
        ASSERT_EQ(inc.isRecord(), c.incomplete) << kv::toJSON(inc);
        if (!c.incomplete) continue;
        EXPECT_EQ(kv::truthy(kv::get(inc, "cut")), c.cut);
        EXPECT_EQ(texts(kv::get(inc, "missing")), c.missing);
        EXPECT_EQ(texts(kv::get(inc, "partly")), c.partly);
        EXPECT_EQ(texts(kv::get(inc, "days")), c.lostDays);
    }

    // Merged: what one file lacks and another has is only partly missing; the incomplete file is named.
    const struct {
        const char* name;
        Bytes second;
        Sections missing, partly;
    } merges[] = {
        {"a cut card merged with a whole one", gen1, {}, afterActivity},
        {"two cut copies of one card", head(gen1, gen1.size() * 6 / 10), afterActivity, {}},
    };
    for (const auto& m : merges) {
        SCOPED_TRACE(m.name);
        // The first file is the same cut card in both cases, so the second decides the outcome: a
        // whole card turns the lost sections from missing into partly there, another cut copy
        // leaves them missing.
        const Reply r = host_->upload("/api/merge", {{"files", "cut.ddd", text(head(gen1, gen1.size() * 6 / 10))},
                                                     {"files", "other.ddd", text(m.second)}});
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
        kv::Value answer;
        ASSERT_TRUE(kv::parseJSON(r.body, answer));
        const kv::Value& inc = kv::get(answer, "summary", "incomplete");
        EXPECT_EQ(texts(kv::get(inc, "missing")), m.missing) << kv::toJSON(inc);
        EXPECT_EQ(texts(kv::get(inc, "partly")), m.partly) << kv::toJSON(inc);
        EXPECT_EQ(texts(kv::get(inc, "files")).front(), "cut.ddd");
    }

    // Nothing a reader can use: refused like garbage, with the decoder's reason.
    Bytes chipOnly = head(gen1, tlv(gen1, 0x0005, 0).end);
    // Adds to the chip's files an identification entry that is well formed but blank, so the
    // refusal must come from its content and not from a broken structure.
    Bytes blankIdentity = chipOnly;
    // A five-byte header: identifier 0x0520, appendix 0 and the length 0x008F, which is 143.
    const Bytes ident = {0x05, 0x20, 0x00, 0x00, 143};
    blankIdentity.insert(blankIdentity.end(), ident.begin(), ident.end());
    // Appends exactly the 143 bytes the header announces; with fewer, the file would count as cut.
    blankIdentity.resize(blankIdentity.size() + 143, 0x00);
    // The largest case is 20 << 20 bytes, or 20971520. It has to be refused for its content, with
    // the same reason as the small ones.
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } empty[] = {
        {"76 01 and 100 KB of zeros", filled({0x76, 0x01}, 100 * 1024, 0x00), "holds only 0x00 or 0xFF bytes"},
        {"76 01 and 100 KB of 0xFF", filled({0x76, 0x01}, 100 * 1024, 0xFF), "holds only 0x00 or 0xFF bytes"},
        {"76 01 and zeros up to the largest upload", filled({0x76, 0x01}, 20u << 20, 0x00),
         "holds only 0x00 or 0xFF bytes"},
        {"a card of only the chip's two files", chipOnly, "holds none of the card's files"},
        {"a card whose identification is all zeros", blankIdentity, "holds none of the card's files"},
    };
    for (const auto& e : empty) {
        SCOPED_TRACE(e.name);
        const Reply r = host_->upload("/api/parse", {{"file", "x.ddd", text(e.file)}});
        // Looks for the page's general message and the decoder's own reason in one answer, so
        // neither may replace the other.
        EXPECT_EQ(r.status, 422);
        EXPECT_NE(r.body.find("Файлът не можа да бъде декодиран."), std::string::npos) << r.body;
        EXPECT_NE(r.body.find(e.reason), std::string::npos) << r.body;
    }
}
