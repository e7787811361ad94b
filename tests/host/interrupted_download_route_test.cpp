// Downloads as tools really leave them, through POST /api/parse with the real
// decoder: a file with trailing bytes or cut short is accepted with what it
// holds and one decoder note that names the loss; one cut before its
// identification is refused with the decoder's reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "decoder/decode.h"
#include "decoder/synth/card_writer.h"
#include "decoder/synth/vu_writer.h"
#include "decoder/vu_download.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "harness.h"
#include "real_decoder_suite.h"

using kvtest::Host;
using kvtest::Reply;

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the whole answer, so that summary, raw and the detail of a refusal can all be reached by
// path with kv::get.
kv::Value parsed(const Reply& r) {
    kv::Value v;
    kv::parseJSON(r.body, v);
    return v;
}

// Plain strings in the order of the answer let a test compare the complete list, so an additional
// note fails it as well.
std::vector<std::string> notesOf(const kv::Value& answer) {
    std::vector<std::string> out;
    for (const kv::Value& n : kv::orList(kv::get(answer, "summary", "parser_notes"))) out.push_back(kv::str(n));
    return out;
}

// A generation 2 card with three days of activities, the undamaged file that the card tests extend
// or cut.
Bytes card() {
    kv::List days;
    for (const char* date : {"2024-03-04", "2024-03-05", "2024-03-06"})
        days.push_back(kv::Record{{"date", date},
                                  {"changes", kv::List{kv::Record{{"min", 0}, {"act", "rest"}},
                                                       kv::Record{{"min", 480}, {"act", "drive"}},
                                                       kv::Record{{"min", 720}, {"act", "rest"}}}}});
    Bytes out;
    std::string err;
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value. After a failed write the test is marked as failed and goes on with what out
    // holds.
    EXPECT_TRUE(synth::writeCard(kv::Record{{"generation", 2}, {"days", days}}, out, err)) << err;
    return out;
}

// A unit download with three days in ascending order, so its last day transfer is the one for
// 2024-03-06.
Bytes unit() {
    kv::List days;
    for (const char* date : {"2024-03-04T23:59:59Z", "2024-03-05T23:59:59Z", "2024-03-06T23:59:59Z"})
        days.push_back(kv::Record{{"date", date},
                                  {"changes", kv::List{kv::Record{{"min", 0}, {"act", "rest"}},
                                                       kv::Record{{"min", 600}, {"act", "drive"}}}}});
    Bytes out;
    std::string err;
    EXPECT_TRUE(synth::writeVu(kv::Record{{"generation", "2v2"}, {"days", days}}, out, err)) << err;
    return out;
}

// Offset of the TLV with this file identifier and appendix in a card download.
size_t tlvOffset(const Bytes& f, uint16_t fid, uint8_t appendix) {
    // Each TLV has a five-byte head: two bytes of identifier, one of appendix and two of length,
    // high byte first. Length bytes 0x35 0xD4 mean 13780, so the next TLV starts 13785 bytes
    // further on. The condition makes sure a whole head is left to read.
    for (size_t p = 0; p + 5 <= f.size(); p += 5 + (size_t(f[p + 3]) << 8 | f[p + 4]))
        if ((f[p] << 8 | f[p + 1]) == fid && f[p + 2] == appendix) return p;
    // Marks the test as failed but does not end it; the caller carries on with offset 0.
    ADD_FAILURE() << "no such TLV";
    return 0;
}

// Copies by range, so zero bytes in the download are kept.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class InterruptedDownloadHttp : public kvtest::RealDecoderSuite {};

}  // namespace

TEST_F(InterruptedDownloadHttp, CardWithTrailingBytesOrCutShortIsShownWithOneNote) {
    ASSERT_TRUE(host_->ok()) << host_->startFailure();
    const Bytes whole = card();
    const Reply clean = host_->upload("/api/parse", {{"file", "card.ddd", text(whole)}});
    ASSERT_EQ(clean.status, 200) << clean.body.substr(0, 300);
    const kv::Value cleanAnswer = parsed(clean);
    // The whole card must give no note, or the single note expected below could not be put down to
    // the damage.
    ASSERT_TRUE(notesOf(cleanAnswer).empty());
    const size_t days = kv::orList(kv::get(cleanAnswer, "summary", "days")).size();
    // With no days at all, the later comparison of day counts would prove nothing.
    ASSERT_GT(days, 0u);

    const size_t act2 = tlvOffset(whole, 0x0504, 0x02);
    struct Case {
        const char* name;
        Bytes file;
        std::string note;
    };
    // The card behind the two bytes 0x76 0x06, followed by 512 zero bytes. Offsets in the notes
    // count from the start of the uploaded file, hence whole.size() + 2 in the expected text.
    Bytes viaUnit = {0x76, 0x06};
    viaUnit.insert(viaUnit.end(), whole.begin(), whole.end());
    viaUnit.insert(viaUnit.end(), 512, 0x00);
    Bytes lineFeed = whole;
    lineFeed.push_back('\n');
    // In the cut case 500 bytes remain from the start of the TLV. Five of them are its head, which
    // leaves the 495 bytes the note reports as present.
    const Case cases[] = {
        {"a line feed after it", lineFeed,
         "warn: trailing data: 1 byte at offset " + std::to_string(whole.size()) +
             " ignored: they do not start a card file"},
        {"through a unit, padded", viaUnit,
         "warn: trailing data: 512 bytes at offset " + std::to_string(whole.size() + 2) + " ignored: zero padding"},
        {"cut inside the second application's activities", Bytes(whole.begin(), whole.begin() + long(act2) + 500),
         "warn: download incomplete: EF 0x0504 (card_driver_activity_2) at offset " + std::to_string(act2) +
             " is cut short by the end of the file (13780 bytes declared, 495 present), left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = host_->upload("/api/parse", {{"file", "card.ddd", text(c.file)}});
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
        const kv::Value answer = parsed(r);
        EXPECT_EQ(kv::get(answer, "summary", "kind"), kv::Value("card"));
        EXPECT_EQ(notesOf(answer), std::vector<std::string>{c.note});
        // Even with the second application's activities left out, the day count must equal that of
        // the whole card.
        EXPECT_EQ(kv::orList(kv::get(answer, "summary", "days")).size(), days);
        // The loss is told in parser_notes alone; it must not turn up among the summary's warnings
        // too.
        EXPECT_TRUE(kv::orList(kv::get(answer, "summary", "warnings")).empty())
            << kv::toJSON(kv::get(answer, "summary", "warnings"));
    }
}

TEST_F(InterruptedDownloadHttp, UnitCutInsideItsLastDayKeepsTheOtherDays) {
    ASSERT_TRUE(host_->ok()) << host_->startFailure();
    const Bytes whole = unit();
    const Reply clean = host_->upload("/api/parse", {{"file", "unit.ddd", text(whole)}});
    ASSERT_EQ(clean.status, 200) << clean.body.substr(0, 300);
    const kv::Value cleanAnswer = parsed(clean);
    // The baseline for the cut file, which must show exactly one day fewer.
    ASSERT_EQ(kv::orList(kv::get(cleanAnswer, "raw", "vu_activities_2_v2")).size(), 3u);

    // The transfers of the unit's download; cut half way into its last day.
    ddd::Log quiet(false);
    kv::Record out;
    std::vector<ddd::vu::Transfer> transfers;
    // Runs the decoder's own reader on the same bytes inside the test, to learn where each
    // transfer starts and ends instead of fixing offsets by hand.
    ASSERT_TRUE(ddd::vu::readVuDownload(whole, out, quiet, &transfers));
    const ddd::vu::Transfer* lastDay = nullptr;
    // There is no break, so the last match stays: the final day's transfer.
    for (const auto& t : transfers)
        if (t.trep == 0x32) lastDay = &t;
    ASSERT_NE(lastDay, nullptr);
    // Half way between start and end: a transfer from 1000 to 1400 would be cut at 1200. Its
    // beginning is still there, so the note can name the day.
    const size_t cut = lastDay->offset + (lastDay->end - lastDay->offset) / 2;
    const Reply r = host_->upload("/api/parse", {{"file", "unit.ddd", text(Bytes(whole.begin(), whole.begin() + long(cut)))}});
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
    const kv::Value answer = parsed(r);
    EXPECT_EQ(kv::get(answer, "summary", "kind"), kv::Value("vu"));
    EXPECT_EQ(kv::orList(kv::get(answer, "raw", "vu_activities_2_v2")).size(), 2u);
    const auto notes = notesOf(answer);
    ASSERT_EQ(notes.size(), 1u);
    // rfind with position 0 compares only the start of the note; whatever follows "the end of the
    // file" is left open.
    EXPECT_EQ(notes[0].rfind("warn: download incomplete: transfer 0x32 (activities, day 2024-03-06) at offset " +
                                 std::to_string(lastDay->offset) + " is cut short by the end of the file",
                             0),
              0u)
        << notes[0];
}

TEST_F(InterruptedDownloadHttp, CardCutBeforeItsIdentificationIsRefusedWithTheReason) {
    ASSERT_TRUE(host_->ok()) << host_->startFailure();
    const Bytes whole = card();
    // The cut keeps 20 bytes from this TLV's start, its five-byte head and 15 bytes of content, so
    // the identification has begun but is not complete.
    const size_t id1 = tlvOffset(whole, 0x0520, 0x00);
    const Reply r = host_->upload("/api/parse", {{"file", "card.ddd", text(Bytes(whole.begin(), whole.begin() + long(id1) + 20))}});
    EXPECT_EQ(r.status, 422);
    const kv::Value answer = parsed(r);
    // The refusal is the general sentence followed by the decoder's error line, which tells the
    // user that the download was cut short.
    EXPECT_EQ(kv::get(answer, "detail"),
              kv::Value("Файлът не можа да бъде декодиран. error: truncated card download: the card identification "
                        "(EF 0x0520) was not read before the end of the file"));
}
