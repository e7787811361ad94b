// Input that is not a sound unit download: refused with an "error" line that
// says what and where, or, where one transfer is damaged and the rest is
// sound, that transfer left out with a "warn" line. (Padded and interrupted
// downloads: download_ends_test.cpp.) Also the real-world
// layout variants that must be read by what they declare.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "vu_test_util.h"

using namespace vutest;

namespace {

std::string day(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "2024-03-%02dT23:59:59Z", 4 + n);
    return buf;
}

// A small download of the given generation with `days` days.
Bytes sample(const char* generation, int days = 3, const std::string& extraDay = "") {
    std::string d = std::string("{\"generation\":") + generation +
                    R"(,"vehicle":{"vin":"VIN0000000000001","registration":"CA1234AB","nation":7},"days":[)";
    for (int i = 0; i < days; ++i) {
        if (i) d += ",";
        d += R"({"date":")" + day(i) + R"(","odometer":)" + std::to_string(1000 + i) +
             R"(,"changes":[{"min":0,"act":"rest"},{"min":600,"act":"drive"}])" + (i == 0 ? extraDay : "") + "}";
    }
    d += R"(],"technical":{"manufacturer":"M","calibrations":[{"purpose":1,"w":8000}]}})";
    return synthVu(json(d));
}

size_t find(const Bytes& b, const Bytes& needle, size_t from = 0) {
    for (size_t i = from; i + needle.size() <= b.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), b.begin() + long(i))) return i;
    ADD_FAILURE() << "pattern not found";
    return b.size();
}

struct Refusal {
    const char* name;
    Bytes input;
    const char* message;  // part of the error line
};

TEST(VuBadInput, InputThatIsNoUnitDownloadIsRefusedWithWhatAndWhere) {
    const Bytes gen1 = sample("1");
    const Bytes gen2 = sample("\"2v2\"");
    const Refusal cases[] = {
        {"empty", {}, "the input is empty"},
        {"card TLV stream", {0x00, 0x02, 0x00, 0x00, 0x19, 0x01}, "expected 0x76 at offset 0, found 0x00"},
        {"card through a unit", {0x76, 0x06, 0x00, 0x02, 0x00}, "0x76 0x06 at offset 0 introduces a card download"},
        {"unknown transfer", {0x76, 0x77, 0x01, 0x02}, "unknown transfer type 0x77 at offset 1"},
        {"SID only", {0x76}, "transfer type missing at offset 1"},
        {"Gen1 cut inside the overview", Bytes(gen1.begin(), gen1.begin() + 400), "truncated download: transfer 0x01 at offset 0"},
        {"Gen2 cut inside the overview", Bytes(gen2.begin(), gen2.begin() + 300),
         "truncated download: no overview was read before the end of the file (it cut short transfer 0x31 (overview) at offset 4)"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.input);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.logged("error", c.message)) << d.log();
        EXPECT_TRUE(d.out.isRecord() && d.out.asRecord().empty()) << "nothing is output on refusal";
    }
}

// A count that runs past the end of the file cannot be told from a download
// cut short: the transfer is left out as incomplete, the rest kept.
TEST(VuBadInput, RecordArrayOverrunningTheDownloadCostsItsTransfer) {
    Bytes b = sample("2");
    // The calibration array of the technical transfer, the last one: claim 300 records.
    const size_t h = find(b, {0x0C, 0x00, 0xDE, 0x00, 0x01});
    b[h + 3] = 0x01;
    b[h + 4] = 0x2C;
    const Decoded d = decode(b);
    ASSERT_TRUE(d.ok) << d.log();
    EXPECT_TRUE(d.logged("warn", "download incomplete: transfer 0x25 (technical data)")) << d.log();
    EXPECT_TRUE(d.logged("warn", "need 66600 bytes at offset " + std::to_string(h + 5))) << d.log();
    EXPECT_FALSE(d.out.asRecord().has("vu_technical_data_2"));
    EXPECT_EQ(at(d.out, {"vu_activities_2"}).asList().size(), 3u);
}

TEST(VuBadInput, DamagedDayBetweenSoundTransfersIsLeftOutWithAWarning) {
    for (const char* gen : {"1", "2"}) {
        SCOPED_TRACE(gen);
        Bytes b = sample(gen);
        const Decoded sound = decode(b);
        ASSERT_TRUE(sound.ok);
        const char* key = gen[0] == '1' ? "vu_activities_1" : "vu_activities_2";
        // The second day: its first count (G1 card sessions, G2 the date array header) made huge.
        const auto& t = sound.transfers[2];
        ASSERT_EQ(t.trep, gen[0] == '1' ? 0x02 : 0x22);
        if (gen[0] == '1') {
            b[t.offset + 2 + 7] = 0xFF;  // no_of_iw_records, high byte
        } else {
            b[t.offset + 2 + 3] = 0xFF;  // no_of_records of the date array
        }
        const Decoded d = decode(b);
        ASSERT_TRUE(d.ok) << d.log();
        EXPECT_TRUE(d.logged("warn", "transfer 0x" + std::string(gen[0] == '1' ? "02" : "22") + " at offset " +
                                         std::to_string(t.offset) + " left out"))
            << d.log();
        const kv::List& days = at(d.out, {key}).asList();
        ASSERT_EQ(days.size(), 2u);
        const char* date = gen[0] == '1' ? "time_real" : "date_of_day_downloaded_record_array";
        auto dateOf = [&](const kv::Value& v) {
            return gen[0] == '1' ? js(at(v, {date})) : js(at(v, {date, "records", 0}));
        };
        EXPECT_EQ(dateOf(days[0]), "\"" + day(0) + "\"");
        EXPECT_EQ(dateOf(days[1]), "\"" + day(2) + "\"");
        EXPECT_TRUE(at(d.out, {gen[0] == '1' ? "vu_technical_data_1" : "vu_technical_data_2"}).isList());
    }
}

TEST(VuBadInput, BytesOutsideAnyTransferAreSkippedWithAWarning) {
    const Bytes b = sample("1", 2);
    const Decoded sound = decode(b);
    ASSERT_TRUE(sound.ok);
    const size_t cut = sound.transfers[1].end;  // after the first day
    Bytes inserted(b.begin(), b.begin() + long(cut));
    const Bytes junk = {0x12, 0x34, 0x76, 0x99, 0x00};
    inserted.insert(inserted.end(), junk.begin(), junk.end());
    inserted.insert(inserted.end(), b.begin() + long(cut), b.end());
    Decoded d = decode(inserted);
    ASSERT_TRUE(d.ok) << d.log();
    EXPECT_TRUE(d.logged("warn", "5 unreadable bytes at offset " + std::to_string(cut) + " skipped")) << d.log();
    EXPECT_EQ(at(d.out, {"vu_activities_1"}).asList().size(), 2u);

    Bytes trailing = b;
    trailing.insert(trailing.end(), {0x00, 0x00, 0x00});
    d = decode(trailing);
    ASSERT_TRUE(d.ok) << d.log();
    EXPECT_TRUE(d.logged("warn", "trailing data: 3 bytes at offset " + std::to_string(b.size()) + " ignored: zero padding"))
        << d.log();
}

TEST(VuBadInput, SecondOverviewIsIgnoredWithAWarning) {
    const Bytes b = sample("1", 1);
    const Decoded sound = decode(b);
    Bytes twice = b;
    twice.insert(twice.end(), b.begin(), b.begin() + long(sound.transfers[0].end));
    const Decoded d = decode(twice);
    ASSERT_TRUE(d.ok) << d.log();
    EXPECT_TRUE(d.logged("warn", "second vu_overview_1 (transfer 0x01 at offset " + std::to_string(b.size()) + ")"))
        << d.log();
}

TEST(VuBadInput, UnknownRecordTypeInsideATransferIsSkipped) {
    Bytes b = sample("2", 1, R"(,"specific_conditions":[{"time":"2024-03-04T10:00:00Z","type":1}])");
    // Before the signature array of the day: an array of type 0x7E, 2 records of 3 bytes.
    const Decoded sound = decode(b);
    const auto& t = sound.transfers[1];
    ASSERT_EQ(t.trep, 0x22);
    const Bytes extra = {0x7E, 0x00, 0x03, 0x00, 0x02, 1, 2, 3, 4, 5, 6};
    b.insert(b.begin() + long(t.signatureBegin - 5), extra.begin(), extra.end());
    const Decoded d = decode(b);
    ASSERT_TRUE(d.ok) << d.log();
    EXPECT_TRUE(d.logged("warn", "unknown record type 0x7E (2 records of 3 bytes) at offset " +
                                     std::to_string(t.signatureBegin - 5) + " skipped"))
        << d.log();
    const kv::Value& dayBlock = at(d.out, {"vu_activities_2", 0});
    EXPECT_EQ(js(at(dayBlock, {"vu_specific_condition_record_array", "records", 0, "specific_condition_type"})), "1");
    EXPECT_TRUE(at(dayBlock, {"signature_record_array", "records", 0, "signature"}).isString());
}

// Units in the field send layouts other than their version's: the record
// size decides.
TEST(VuVariants, RecordLayoutFollowsTheDeclaredSize) {
    struct Case {
        const char* name;
        const char* desc;
        const char* arrayKey;  // in the overview or technical block
        const char* block;
        const char* probe;     // a key present only in the chosen layout ("" for a string record)
    };
    const Case cases[] = {
        {"v1 registration number (14)", R"({"generation":2,"registration_size":14})",
         "vehicle_registration_number_record_array", "vu_overview_2", ""},
        {"v1 unit sending the identification (15)", R"({"generation":2,"registration_size":15})",
         "vehicle_registration_identification_record_array", "vu_overview_2", "vehicle_registration_nation"},
        {"v2 unit sending v1 calibrations (222)", R"({"generation":"2v2","calibration_size":222,
           "technical":{"calibrations":[{"purpose":1}]}})",
         "vu_calibration_record_array", "vu_technical_data_2_v2", "seal_data_vu"},
        {"v2 calibrations (252)", R"({"generation":"2v2","technical":{"calibrations":[{"purpose":1}]}})",
         "vu_calibration_record_array", "vu_technical_data_2_v2", "calibration_country"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(synthVu(json(c.desc)));
        ASSERT_TRUE(d.ok) << d.log();
        const kv::Value& blk = at(d.out, {c.block});
        const kv::Value& rec = at(blk.isList() ? at(blk, {0}) : blk, {c.arrayKey, "records", 0});
        if (*c.probe)
            EXPECT_TRUE(rec.isRecord() && rec.asRecord().has(c.probe)) << js(rec);
        else
            EXPECT_TRUE(rec.isString()) << js(rec);
        if (std::string(c.name).find("222") != std::string::npos) {
            EXPECT_FALSE(rec.asRecord().has("calibration_country"));
        }
    }
}

TEST(VuVariants, LargerRecordIsReadByItsKnownPartAndSmallerIsSkipped) {
    Bytes b = sample("2", 1, R"(,"specific_conditions":[{"time":"2024-03-04T10:00:00Z","type":2}])");
    // Specific-condition array: 1 record of 5 bytes -> 1 record of 7 bytes.
    Bytes larger = b;
    const size_t h = find(larger, {0x09, 0x00, 0x05, 0x00, 0x01});
    larger[h + 2] = 0x07;
    larger.insert(larger.begin() + long(h + 5 + 5), {0xAA, 0xBB});
    Decoded d = decode(larger);
    ASSERT_TRUE(d.ok) << d.log();
    EXPECT_TRUE(d.logged("warn", "read as the known 5-byte layout")) << d.log();
    EXPECT_EQ(js(at(d.out, {"vu_activities_2", 0, "vu_specific_condition_record_array", "records", 0})),
              R"({"entry_time":"2024-03-04T10:00:00Z","specific_condition_type":2})");

    Bytes smaller = b;
    smaller[h + 2] = 0x04;
    smaller.erase(smaller.begin() + long(h + 5 + 4));
    d = decode(smaller);
    ASSERT_TRUE(d.ok) << d.log();
    EXPECT_TRUE(d.logged("warn", "record size unknown, array skipped")) << d.log();
    const kv::Value& dayBlock = at(d.out, {"vu_activities_2", 0});
    EXPECT_FALSE(dayBlock.asRecord().has("vu_specific_condition_record_array"));
    EXPECT_EQ(js(at(dayBlock, {"odometer_value_midnight_record_array", "records", 0})), "1000");
}

// The program's contract with the host: exit status, one JSON object on
// standard output, dated log lines on standard error.
TEST(VuProgram, DddparserExitsZeroWithJsonOrOneWithADatedErrorLine) {
    const std::string bin = std::string(KV_BIN_DIR) + "/dddparser";
    if (!std::ifstream(bin)) GTEST_SKIP() << bin << " is not built";
    const std::string dir = ::testing::TempDir();
    const Bytes good = sample("\"2v2\"", 1);
    const Bytes cut(good.begin(), good.end() - 20);
    auto run = [&](const Bytes& in, std::string& out, std::string& err) {
        const std::string inPath = dir + "vu_in.ddd", outPath = dir + "vu_out.json", errPath = dir + "vu_err.txt";
        std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), long(in.size()));
        const int rc = std::system((bin + " -vu < " + inPath + " > " + outPath + " 2> " + errPath).c_str());
        std::ifstream o(outPath), e(errPath);
        out.assign(std::istreambuf_iterator<char>(o), {});
        err.assign(std::istreambuf_iterator<char>(e), {});
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    std::string out, err;
    EXPECT_EQ(run(good, out, err), 0) << err;
    EXPECT_TRUE(json(out).isRecord());
    EXPECT_TRUE(at(json(out), {"vu_overview_2_v2"}).isRecord());
    // Cut inside the last transfer: the rest is written, the loss is a warn line.
    EXPECT_EQ(run(cut, out, err), 0) << err;
    EXPECT_TRUE(at(json(out), {"vu_activities_2_v2"}).isList());
    EXPECT_NE(err.find(" warn: download incomplete: transfer 0x35"), std::string::npos) << err;
    // Cut inside the overview: nothing worth showing.
    EXPECT_EQ(run(Bytes(good.begin(), good.begin() + 100), out, err), 1);
    EXPECT_TRUE(out.empty());
    // "2026/12/30 06:07:08 error: truncated download: ..."
    EXPECT_NE(err.find(" error: truncated download: no overview was read"), std::string::npos) << err;
    EXPECT_EQ(err[4], '/');
    EXPECT_EQ(err[13], ':');
}

}  // namespace
