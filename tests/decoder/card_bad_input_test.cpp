// Input that is not a sound card download: refused with an error naming what
// and where, or, when one EF is damaged, that block left out with a warning.
// (Padded and interrupted downloads: download_ends_test.cpp.)
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>

#include "card_test_util.h"

using namespace cardtest;

namespace {

Bytes goodCard(int generation = 1) {
    kv::Record desc{{"generation", generation},
                    {"days", kv::List{kv::Record{{"date", "2024-03-04"},
                                                 {"changes", kv::List{kv::Record{{"min", 0}, {"act", "rest"}}}}}}}};
    return synthCard(desc);
}

Bytes withActivityPointers(uint16_t oldest, uint16_t newest) {
    auto tlvs = splitTlvs(goodCard());
    Tlv* act = findTlv(tlvs, 0x0504, 0);
    act->value[0] = uint8_t(oldest >> 8), act->value[1] = uint8_t(oldest);
    act->value[2] = uint8_t(newest >> 8), act->value[3] = uint8_t(newest);
    return joinTlvs(tlvs);
}

TEST(CardBadInput, RefusesWithAnErrorThatSaysWhatAndWhere) {
    const Bytes good = goodCard();
    // The first-generation identification lies at 589..737: cut inside it.
    const Bytes cutBeforeIdentification(good.begin(), good.begin() + 600);
    Bytes junkAfterChip(good.begin(), good.begin() + 43);  // the ICC and IC files
    junkAfterChip.insert(junkAfterChip.end(), 40, 0x00);
    Bytes longLen = good;
    longLen[3] = 0xF0;  // first TLV (ICC, 25 bytes) claims 61465
    Bytes vu = {0x76, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    const std::string text = "hello, this is not a tachograph file";
    struct Case {
        const char* name;
        Bytes in;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"empty", {}, {"not a card download", "empty"}},
        {"text", Bytes(text.begin(), text.end()), {"not a card download", "offset 0"}},
        {"vehicle-unit download", vu, {"not a card download", "offset 0"}},
        {"cut before the identification was read", cutBeforeIdentification,
         {"truncated card download", "card identification (EF 0x0520) was not read"}},
        {"padding before the identification", junkAfterChip,
         {"unreadable card download", "card identification (EF 0x0520) was not read"}},
        {"length past the end", longLen, {"length 61465", "EF 0x0002", "offset 0", "runs past the end"}},
        {"oldest-day pointer outside the ring", withActivityPointers(20000, 0),
         {"activity pointer to the oldest day 20000", "outside", "offset"}},
        {"newest-record pointer outside the ring", withActivityPointers(0, 13776),
         {"activity pointer to the newest record 13776", "outside", "offset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.in);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.out.empty());
        ASSERT_FALSE(d.lines.empty());
        const std::string& last = d.lines.back();
        EXPECT_EQ(last.rfind("error: ", 0), 0u) << last;
        for (const std::string& p : c.parts) EXPECT_NE(last.find(p), std::string::npos) << last << " lacks " << p;
    }
}

TEST(CardBadInput, ADamagedEfCostsOnlyItsBlock) {
    struct Case {
        const char* name;
        uint16_t fid;
        uint8_t appendix;
        size_t keep;  // bytes of the EF kept
        const char* key;
    };
    const Case cases[] = {
        {"events not a whole number of records", 0x0502, 0, 100, "card_event_data_1"},
        {"identification cut short", 0x0520, 2, 60, "card_identification_and_driver_card_holder_identification_2"},
        {"activity without its pointers", 0x0504, 2, 3, "card_driver_activity_2"},
        {"vehicles pointer beyond the records", 0x0505, 0, 0, "card_vehicles_used_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tlvs = splitTlvs(goodCard(2));
        Tlv* t = findTlv(tlvs, c.fid, c.appendix);
        ASSERT_NE(t, nullptr);
        if (c.keep) {
            t->value.resize(c.keep);
        } else {
            t->value[0] = 0x01, t->value[1] = 0x00;  // newest record 256 of 200
        }
        const Decoded d = decode(joinTlvs(tlvs));
        ASSERT_TRUE(d.ok);
        EXPECT_FALSE(d.out.has(c.key));
        EXPECT_FALSE(d.out.has(std::string(c.key) + "_sig"));
        EXPECT_TRUE(d.logged("warn", c.key)) << "no warning names " << c.key;
        EXPECT_TRUE(d.out.has("card_event_data_2"));
        EXPECT_TRUE(d.out.has("card_driver_activity_1"));
    }
}

TEST(CardBadInput, SkipsUnknownFilesAndAppendicesWithAWarning) {
    auto tlvs = splitTlvs(goodCard());
    tlvs.insert(tlvs.begin() + 2, Tlv{0xC209, 0x00, Bytes(40, 0x11)});
    tlvs.push_back(Tlv{0x0520, 0x81, Bytes(64, 0x22)});
    const Decoded d = decode(joinTlvs(tlvs));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.logged("warn", "unknown file identifier: EF 0xC209"));
    EXPECT_TRUE(d.logged("warn", "unknown appendix: EF 0x0520 appendix 0x81"));
    EXPECT_TRUE(d.out.has("card_identification_and_driver_card_holder_identification_1"));
}

TEST(CardBadInput, ABrokenActivityChainKeepsTheDaysReadSoFar) {
    kv::List days;
    for (const char* date : {"2024-03-01", "2024-03-02", "2024-03-03"})
        days.push_back(kv::Record{{"date", date}, {"changes", kv::List{kv::Record{{"min", 0}, {"act", "rest"}}}}});
    auto tlvs = splitTlvs(synthCard(kv::Record{{"days", days}}));
    Tlv* act = findTlv(tlvs, 0x0504, 0);
    // Each day is 14 bytes from ring offset 0: break the length of the middle one.
    act->value[4 + 14 + 2] = 0xFF, act->value[4 + 14 + 3] = 0xFF;
    const Decoded d = decode(joinTlvs(tlvs));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.logged("warn", "corrupted activity record: length 65535 at ring offset 14"));
    const kv::Value out(d.out);
    const kv::List& got = at(out, "card_driver_activity_1/decoded_activity_daily_records").asList();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_SAME(at(got[0], "activity_record_date"), kv::Value("2024-03-03T00:00:00Z"));
}

// The blocks are read in the order of their keys, but the log reads as the
// file does: each damaged EF's warning in file order and, when a later EF
// makes the download unreadable, the warnings of the EFs before it (in the
// file) and then the error, none of those after it.
TEST(CardBadInput, LogLinesComeInFileOrder) {
    struct Case {
        const char* name;
        bool badPointers;
        std::vector<std::string> want;  // the lines that name a block, in order
    };
    const Case cases[] = {
        {"readable", false,
         {"warn: EF 0x0502 (card_event_data_1)", "warn: EF 0x0505 (card_vehicles_used_1)",
          "warn: EF 0x0508 (card_control_activity_data_record_1)"}},
        {"unreadable activity", true,
         {"warn: EF 0x0502 (card_event_data_1)", "error: activity pointer to the oldest day 20000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tlvs = splitTlvs(c.badPointers ? withActivityPointers(20000, 0) : goodCard());
        // Before the activity in the file, after it in the output; after it in both; after it in the file only.
        for (uint16_t fid : {0x0502, 0x0505, 0x0508}) {
            Tlv* t = findTlv(tlvs, fid, 0);
            ASSERT_NE(t, nullptr) << fid;
            t->value.resize(fid == 0x0502 ? 100 : 3);
        }
        ASSERT_LT(findTlv(tlvs, 0x0502, 0), findTlv(tlvs, 0x0504, 0));
        ASSERT_LT(findTlv(tlvs, 0x0504, 0), findTlv(tlvs, 0x0508, 0));
        const Decoded d = decode(joinTlvs(tlvs));
        EXPECT_EQ(d.ok, !c.badPointers);
        std::vector<std::string> got;
        for (const std::string& line : d.lines)
            if (line.find("(card_") != std::string::npos || line.rfind("error: ", 0) == 0)
                got.push_back(line);
        ASSERT_EQ(got.size(), c.want.size()) << d.log();
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.want[i], 0), 0u) << got[i];
    }
}

// A log kept for later gives, replayed, the lines logging them there would
// have: the cap counts on from what that log holds, errors always pass.
TEST(CardBadInput, ADeferredLogReplaysAsIfLoggedInPlace) {
    ddd::Log direct(false), replayed(false);
    ddd::Log later = ddd::Log::deferred();
    for (ddd::Log* l : {&direct, &replayed})
        for (int i = 0; i < 400; ++i) l->warn("before " + std::to_string(i));
    auto more = [](ddd::Log& l) {
        l.info("one");
        for (int i = 0; i < 1500; ++i) l.warn("block " + std::to_string(i));
        l.error("stop");
    };
    more(direct);
    more(later);
    replayed.replay(later);
    EXPECT_EQ(replayed.lines(), direct.lines());
    EXPECT_EQ(replayed.lines().back(), "error: stop");
}

// ---- the program ----

struct ProgramRun {
    int status;
    std::string out, err;
};

ProgramRun runParser(const std::string& args, const Bytes& input) {
    // Names of this process's own, so that runs side by side never share them.
    const std::string dir = ::testing::TempDir() + "card_cli_" + std::to_string(::getpid()) + "_";
    const std::string in = dir + "in.ddd", out = dir + "out.txt", err = dir + "err.txt";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    const std::string cmd = std::string(KV_BIN_DIR) + "/dddparser " + args + " < " + in + " > " + out + " 2> " + err;
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ddtest::readText(out), ddtest::readText(err)};
}

TEST(CardProgram, ExitStatusAndOutputPerOutcome) {
    const ProgramRun ok = runParser("-card", goodCard(2));
    EXPECT_EQ(ok.status, 0) << ok.err;
    ASSERT_FALSE(ok.out.empty());
    EXPECT_EQ(ok.out.back(), '\n');
    kv::Value parsed;
    ASSERT_TRUE(kv::parseJSON(ok.out, parsed));
    EXPECT_TRUE(parsed.isRecord());

    // Interrupted: what was read is written out, the loss is a dated warn line.
    const Bytes whole = goodCard(2);
    const ProgramRun cut = runParser("-card", Bytes(whole.begin(), whole.end() - 100));
    EXPECT_EQ(cut.status, 0) << cut.err;
    ASSERT_TRUE(kv::parseJSON(cut.out, parsed));
    EXPECT_TRUE(parsed.isRecord() && parsed.asRecord().has("card_driver_activity_2"));
    EXPECT_NE(cut.err.find(" warn: download incomplete: "), std::string::npos) << cut.err;

    const ProgramRun bad = runParser("-card", Bytes{1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.empty());
    // "YYYY/MM/DD HH:MM:SS error: ..." so that the first two fields are dropped as date and time.
    ASSERT_GE(bad.err.size(), 27u) << bad.err;
    EXPECT_EQ(bad.err[4], '/');
    EXPECT_EQ(bad.err[10], ' ');
    EXPECT_EQ(bad.err[13], ':');
    EXPECT_EQ(bad.err.substr(20, 7), "error: ") << bad.err;

    for (const char* args : {"", "card", "-card -vu", "-CARD"}) {
        const ProgramRun usage = runParser(args, goodCard());
        EXPECT_EQ(usage.status, 2) << "args: " << args;
        EXPECT_NE(usage.err.find("usage"), std::string::npos);
        EXPECT_TRUE(usage.out.empty());
    }
}

}  // namespace

namespace {

// A megabyte of the same element over and over, or after a sound card: one
// pass over the file, and the log says after a thousand warnings that the
// rest are left out.
TEST(CardBadInput, AMegabyteOfRepeatedElementsKeepsTheLogBounded) {
    const Bytes good = goodCard();
    Bytes repeated = good;
    while (repeated.size() < (size_t(1) << 20)) repeated.insert(repeated.end(), {0x00, 0x02, 0x00, 0x00, 0x00});
    const Decoded d = decode(repeated);
    ASSERT_TRUE(d.ok) << d.log().substr(0, 2000);
    EXPECT_TRUE(d.logged("warn", "repeated file: EF 0x0002 appendix 0x00")) << d.log().substr(0, 2000);
    EXPECT_TRUE(d.logged("warn", "more than 1000 warnings; the rest are left out"));
    EXPECT_EQ(d.lines.size(), ddd::Log::kMaxNotes + 1);
    EXPECT_EQ(decode(good).out, d.out) << "the blocks are those of the sound card";
}

}  // namespace
