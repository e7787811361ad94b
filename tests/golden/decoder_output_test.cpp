// The real dddparser's whole answer for each download: its exit status, a
// SHA-256 of its standard output and of its log (without the date and time
// fields), compared with a recorded file, so a rework of the decoder's
// readers or of its JSON writer shows any byte it changes. The synthetic
// downloads' answers are committed in decoder/; the real samples' are kept
// outside the repository like their summaries (README.md). KV_GOLDEN_UPDATE=1
// rewrites them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../decoder/card_description.h"
#include "../decoder/download_variant_util.h"
#include "../decoder/vu_description.h"
#include "../engine/card_period.h"
#include "../engine/fortnight_card.h"
#include "../engine/shared_week.h"
#include "common/json.h"
#include "decoder/synth/card_writer.h"
#include "decoder/synth/vu_writer.h"
#include "golden_support.h"
#include "host/process.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Only the exact text "1" switches rewriting on; an unset variable, "0" or "true" leaves the tests
// comparing.
bool updating() {
    const char* v = std::getenv("KV_GOLDEN_UPDATE");
    return v && std::string(v) == "1";
}

// EVP_Digest sets n to the digest length, 32 bytes for SHA-256, so the result is 64 lowercase hex
// digits.
std::string sha256(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
        // The high half of the byte goes first, so 0xA7 becomes "a7". The bytes are unsigned,
        // which keeps the shifted value within 0 to 15 as an index into digits.
        hex += digits[md[i] >> 4];
        hex += digits[md[i] & 15];
    }
    return hex;
}

// The log without the "2006/01/02 15:04:05 " that starts each line.
std::string undatedLog(const std::string& err) {
    std::string out;
    size_t s = 0;
    while (s < err.size()) {
        size_t e = err.find('\n', s);
        // A last line without a newline still counts as a line. It gets a newline below like the
        // others, so two logs that differ only in that final newline give the same text.
        if (e == std::string::npos) e = err.size();
        std::string line = err.substr(s, e - s);
        // The prefix is 20 characters long, with slashes at 4 and 7, a colon at 13 and the closing
        // space at 19. The length is tested first so that short lines are never indexed past their
        // end; a line without this shape is kept whole.
        if (line.size() >= 20 && line[4] == '/' && line[7] == '/' && line[13] == ':' && line[19] == ' ')
            line.erase(0, 20);
        out += line + '\n';
        s = e + 1;
    }
    return out;
}

// What dddparser answered for a download, as the recorded file holds it.
// KV_DECODER_OUTPUT_DIR names a folder that gets each output in full, to
// compare two decoders by hand when a hash differs.
std::string answer(const Bytes& bytes, const char* kind, const fs::path& cwd, const std::string& name) {
    kvhost::ProcessLimits limits;
    limits.deadline = std::chrono::minutes(5);
    // The kind becomes the decoder's flag, "-card" or "-vu". The view borrows the caller's bytes
    // without copying them, so the vector has to outlive the call. The working folder matters to
    // the answer: callers pass a folder without keys or the one that holds them.
    const kvhost::ProcessResult r =
        kvhost::runProcess(std::string(KV_BIN_DIR) + "/dddparser" + kvhost::kExeSuffix,
                           {std::string("-") + kind}, cwd.string(),
                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limits);
    // An empty string can only mean that the decoder did not start, since a real answer begins
    // with "status ". checkAnswer stops on it, so nothing is recorded for a run that never
    // happened.
    if (!r.started) {
        ADD_FAILURE() << "dddparser did not start: " << r.startError;
        return {};
    }
    const std::string log = undatedLog(r.err);
    // A variable that is set but empty counts as unset. The files are named after the case, so
    // callers that run one download twice must pass two different names.
    if (const char* d = std::getenv("KV_DECODER_OUTPUT_DIR"); d && *d) {
        std::ofstream(fs::path(d) / (name + ".json"), std::ios::binary) << r.out;
        std::ofstream(fs::path(d) / (name + ".log"), std::ios::binary) << log;
    }
    // undatedLog ends each line with a newline, so counting newlines counts lines.
    size_t lines = 0;
    for (char c : log) lines += c == '\n';
    // The exit status is part of the answer and not a failure in itself, which lets the noise, cut
    // and empty inputs have recorded files too. The byte and line counts beside the hashes give a
    // hint of how much changed when a hash differs.
    return "status " + std::to_string(r.exitCode) + "\nstdout " + sha256(r.out) + " " + std::to_string(r.out.size()) +
           "\nlog " + sha256(log) + " " + std::to_string(lines) + "\n";
}

using golden::readText;
using golden::writeText;
using ddtest::concat;
using ddtest::noise;

// Compares an answer with its recorded file. A missing file fails when
// mustExist (the committed ones) and is recorded otherwise (the local ones).
void checkAnswer(const fs::path& file, const std::string& got, bool mustExist) {
    // An ASSERT leaves this function only, not the test that called it, so a caller's second
    // comparison still runs after a failed first one.
    ASSERT_FALSE(got.empty());
    if (updating() || (!mustExist && !fs::exists(file))) {
        ASSERT_TRUE(writeText(file, got)) << file;
        std::printf("decoder answer recorded: %s\n", file.string().c_str());
        return;
    }
    // This is reached with no file only when mustExist is set. It comes before the read because
    // readText gives an empty string for a missing file, which would show up as a changed answer.
    ASSERT_TRUE(fs::exists(file)) << file << " is missing; KV_GOLDEN_UPDATE=1 writes it";
    EXPECT_EQ(readText(file), got) << file << " differs from dddparser's answer now";
}

// The folder is shared by all the runs that must not find keys, and it stays in place between
// them. Creating it again when it exists is no error.
fs::path emptyDir() {
    const fs::path dir = fs::temp_directory_path() / "kv-decoder-output-nokeys";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

// The synthetic downloads: every generation of card and unit, a wrapped
// activity ring, a card read through a unit, files cut short, padded or
// followed by other data, a unit with detailed speed, a year of a unit, and
// input that is no download at all.
kv::Value parsed(const std::string& text) {
    // EXPECT marks the test as failed but goes on, so a value is returned even then; ASSERT cannot
    // be used in a function that returns one.
    kv::Value v;
    EXPECT_TRUE(kv::parseJSON(text, v)) << text;
    return v;
}

// The flag chooses the writer, and so must match the description. It is separate from a case's
// kind: "card-as-vu" writes a card and hands it to the unit decoder.
Bytes written(bool card, const kv::Value& description) {
    Bytes out;
    std::string err;
    EXPECT_TRUE(card ? synth::writeCard(description, out, err) : synth::writeVu(description, out, err)) << err;
    return out;
}

Bytes cut(Bytes b, size_t keep) {
    // The minimum keeps a file that is already shorter as it is; a bare resize to a larger size
    // would pad it with zero bytes.
    b.resize(std::min(keep, b.size()));
    return b;
}

// The generation is pasted in as JSON text, so a string needs its own quotes: "1" gives a number,
// "\"2v2\"" a string.
std::string seedCard(const char* gen) {
    const std::string day =
        R"({"date":"2024-03-04","distance":12,"changes":[{"min":0,"act":"rest","card":false},{"min":360,"act":"drive"},)"
        R"({"min":600,"act":"work","slot":"codriver","team":true}]})";
    // The same day is listed twice. The ring starts at 280 of 300, which leaves 20 before its end,
    // so the activity records run over the end and go on from the start.
    return std::string(R"({"generation":)") + gen + R"(,"days":[)" + day + "," + day +
           R"(],"ring_size":300,"ring_start":280,
    "vehicles":[{"registration":"CB1234AB","nation":7,"first_use":"2024-03-04T06:00:00Z"}],
    "places":[{"time":"2024-03-04T06:00:00Z","type":0,"country":7,"lat":42.7,"lon":23.3}],
    "events":[{"type":5,"begin":"2024-03-04T07:00:00Z","end":"2024-03-04T07:01:00Z"}],
    "gnss":[{"time":"2024-03-04T08:00:00Z","lat":42.1,"lon":24.7}],
    "border_crossings":[{"time":"2024-03-04T09:00:00Z","left":7,"entered":41}],
    "loads":[{"time":"2024-03-04T06:10:00Z"}],"load_types":[{"time":"2024-03-04T06:05:00Z"}],
    "licence":{"number":"X1"},"last_download":"2024-03-05T00:00:00Z",
    "current_use":{"time":"2024-03-05T06:00:00Z"}})";
}

// This is JSON text, not a parsed value, because the unit builders below splice it into their own
// text. Sharing it makes the day's records and the unit's events name the same card.
const char* const kSeedUnitCard = R"({"type":1,"nation":7,"number":"BG00000012345600","generation":2})";

std::string seedUnitDay() {
    const std::string card = kSeedUnitCard;
    return R"({"date":"2024-03-04T23:59:59Z","odometer":1000,
  "card_iw":[{"surname":"A","card":)" + card + R"(,"inserted":"2024-03-04T06:00:00Z","withdrawn":"2024-03-04T18:00:00Z"}],
  "changes":[{"min":0,"act":"rest","card":false},{"min":360,"act":"drive"},{"min":400,"act":"work","slot":"codriver"}],
  "places":[{"card":)" + card + R"(,"time":"2024-03-04T06:00:00Z","country":7,"lat":42.7,"lon":23.3}],
  "specific_conditions":[{"time":"2024-03-04T07:00:00Z","type":1}],
  "gnss":[{"time":"2024-03-04T09:00:00Z","driver_card":)" + card + R"(,"lat":42.1,"lon":24.7}],
  "border_crossings":[{"time":"2024-03-04T10:00:00Z","left":7,"entered":41}],
  "loads":[{"time":"2024-03-04T06:10:00Z"}]})";
}

// The text is a run of members without the outer braces; seedUnit supplies those, so it is not
// valid JSON alone.
std::string seedUnitRest() {
    const std::string card = kSeedUnitCard;
    return R"("events":[{"type":5,"begin":"2024-03-04T07:00:00Z","cards":[)" + card + R"(]}],
  "faults":[{"type":53,"begin":"2024-03-04T07:00:00Z"}],
  "overspeed_events":[{"begin":"2024-03-04T08:00:00Z","max":95,"card":)" + card + R"(}],
  "time_adjustments":[{"new":"2024-03-01T00:00:00Z"}],
  "company_locks":[{"in":"2024-01-01T00:00:00Z","company":"C"}],
  "controls":[{"type":128,"time":"2024-03-02T00:00:00Z"}],
  "speed":[{"begin":"2024-03-04T06:00:00Z","speeds":[1,2,3]}],
  "technical":{"manufacturer":"M","sensor":{"serial":1},"calibrations":[{"purpose":1}],
    "cards":[{"card":)" + card + R"(}],"power_interruptions":[{"begin":"2024-03-04T01:00:00Z"}]})";
}

// The extra text lands straight after the generation value, so it must be empty or begin with a
// comma, as in ,"registration_size":15. The days are identical copies of one day, not consecutive
// dates.
Bytes seedUnit(const char* gen, const std::string& extra = "", int days = 2) {
    std::string list;
    for (int i = 0; i < days; ++i) {
        if (i) list += ',';
        list += seedUnitDay();
    }
    return written(false, parsed(std::string(R"({"generation":)") + gen + extra + R"(,"days":[)" + list + "]," +
                                 seedUnitRest() + "}"));
}

// Day 0 is Monday 2 January 2023, so isoDay(0, 360) is 06:00 that day and isoDay(1, 0) is midnight
// at the start of Tuesday.
std::string isoDay(int day, int minute) {
    return kv::iso(kv::fromCivil(2023, 1, 2) + kv::minute(int64_t(day) * 1440 + minute));
}

kv::Value unitChange(int min, const char* act, bool card = true) {
    return kv::Record{{"min", min}, {"act", act}, {"card", card}};
}

// Days of a unit driven on weekdays by one driver; with speeds, a block of
// 60 speeds for each driving minute.
kv::Value unitDays(int count, bool speeds) {
    const kv::Value card = kv::Record{{"type", 1}, {"nation", 7}, {"number", "BG00000012345600"}};
    kv::List days, speed;
    for (int n = 0; n < count; ++n) {
        kv::List changes{unitChange(0, "rest", false)};
        // Day 0 is a Monday, so remainders 0 to 4 are Monday to Friday; 5 and 6 keep the single
        // rest entry set above.
        if (n % 7 < 5) {
            // Each change lasts until the next one: driving runs from 380 to 650 and from 695 to
            // 965, twice 270 minutes with a 45 minute rest between. The speed loop below repeats
            // these limits, so the two must change together.
            changes = {unitChange(0, "rest", false), unitChange(360, "work"),  unitChange(380, "drive"),
                       unitChange(650, "rest"),       unitChange(695, "drive"), unitChange(965, "work"),
                       unitChange(985, "rest", false)};
            // With speeds off the condition fails at once and no block is made. With it on, a
            // weekday gets 540 blocks; nine days hold seven weekdays, so 3780 in all.
            for (int m = 380; speeds && m < 965; ++m) {
                if (m >= 650 && m < 695) continue;
                kv::List s;
                // The values stay within 60 to 89. Minute 380 starts at 80, climbs to 89 and drops
                // to 60; the next minute starts at 81, so neighbouring blocks differ and a swapped
                // or lost one changes the output.
                for (int i = 0; i < 60; ++i) s.emplace_back(60 + (m + i) % 30);
                speed.push_back(kv::Record{{"begin", isoDay(n, m)}, {"speeds", std::move(s)}});
            }
        }
        // This is made for each day, those without driving included, and the odometer goes up by
        // 500 a day: 1000, 1500, 2000.
        kv::List iw{kv::Record{{"surname", "Ivanov"}, {"card", card}, {"inserted", isoDay(n, 360)},
                               {"withdrawn", isoDay(n, 985)}, {"odometer_in", 1000 + n * 500}}};
        days.push_back(kv::Record{{"date", isoDay(n, 1439)}, {"odometer", 1000 + n * 500}, {"changes", changes},
                                  {"card_iw", iw}});
    }
    kv::Record d{{"generation", "2v2"}, {"days", days}, {"technical", kv::Record{}}};
    // The key is left out altogether when no speeds are wanted, not set to an empty list.
    if (speeds) d.set("speed", speed);
    return d;
}

// The name serves as recorded file, test name and dump name, so it must be unique. The kind is
// what the decoder is told, which may differ from what the bytes are. The bytes are a function so
// that a download is built only when its test runs.
struct Case {
    const char* name;
    const char* kind;
    std::function<Bytes()> bytes;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Case; it makes
// failures show the case name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The one list feeds both the parameterized test and the check for stale files. A new entry fails
// until its file is written with KV_GOLDEN_UPDATE=1, and removing or renaming one leaves a file
// that the check reports.
const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"demo-card", "card", [] { return written(true, synth::demoCardDescription()); }},
        {"card-gen1", "card", [] { return written(true, parsed(seedCard("1"))); }},
        {"card-gen2", "card", [] { return written(true, parsed(seedCard("2"))); }},
        {"card-gen2v2", "card", [] { return written(true, parsed(seedCard("\"2v2\""))); }},
        {"full-card-gen1", "card", [] { return written(true, cardtest::fullCardDescription(kv::Value(1))); }},
        {"full-card-gen2", "card", [] { return written(true, cardtest::fullCardDescription(kv::Value(2))); }},
        {"full-card-gen2v2", "card", [] { return written(true, cardtest::fullCardDescription(kv::Value("2v2"))); }},
        {"fortnight-card", "card", [] { return written(true, kvtest::fortnightCardDescription()); }},
        {"period-card", "card", [] { return written(true, cardperiod::description(0, 27)); }},
        {"via-vu-card", "card",
         [] { return written(true, parsed(R"({"generation":1,"via_vu":true,"signatures":false})")); }},
        {"card-gen2-cut", "card", [] { return cut(written(true, parsed(seedCard("2"))), 40000); }},
        {"card-gen2-cut-early", "card", [] { return cut(written(true, parsed(seedCard("2"))), 300); }},
        {"card-gen1-padded", "card", [] { return concat(written(true, parsed(seedCard("1"))), Bytes(512, 0)); }},
        {"card-gen1-trailing", "card", [] { return concat(written(true, parsed(seedCard("1"))), noise(700, 7)); }},
        {"card-noise", "card", [] { return noise(4096, 11); }},
        {"card-empty", "card", [] { return Bytes{}; }},
        {"unit-as-card", "card", [] { return seedUnit("1"); }},
        {"demo-vu", "vu", [] { return written(false, synth::demoVuDescription()); }},
        {"vu-gen1", "vu", [] { return seedUnit("1"); }},
        {"vu-gen2", "vu", [] { return seedUnit("2"); }},
        {"vu-gen2v2", "vu", [] { return seedUnit("\"2v2\""); }},
        {"vu-gen2-vri", "vu", [] { return seedUnit("2", R"(,"registration_size":15)", 1); }},
        {"vu-gen2v2-cal222", "vu", [] { return seedUnit("\"2v2\"", R"(,"calibration_size":222)", 1); }},
        {"full-vu-gen1", "vu", [] { return written(false, parsed(vutest::fullUnitDescription("1"))); }},
        {"full-vu-gen2", "vu", [] { return written(false, parsed(vutest::fullUnitDescription("2"))); }},
        {"full-vu-gen2v2", "vu", [] { return written(false, parsed(vutest::fullUnitDescription("\"2v2\""))); }},
        {"shared-week-vu-gen1", "vu", [] { return written(false, kvtest::sharedWeek(kv::Value(1))); }},
        {"shared-week-vu-gen2v2", "vu", [] { return written(false, kvtest::sharedWeek(kv::Value("2v2"))); }},
        {"period-vu", "vu", [] { return written(false, cardperiod::unitDescription(0, 13)); }},
        {"vu-detailed-speed", "vu", [] { return written(false, unitDays(9, true)); }},
        {"vu-year", "vu", [] { return written(false, unitDays(365, false)); }},
        {"vu-gen2v2-cut", "vu",
         [] {
             // The unit is kept in a variable because its length is needed to drop just the last
             // 100 bytes.
             const Bytes b = seedUnit("\"2v2\"");
             return cut(b, b.size() - 100);
         }},
        {"vu-gen2-cut-early", "vu", [] { return cut(seedUnit("2"), 40); }},
        {"vu-gen1-lf", "vu", [] { return concat(seedUnit("1"), Bytes{'\n'}); }},
        {"vu-gen1-trailing", "vu", [] { return concat(seedUnit("1"), noise(300, 5)); }},
        {"vu-noise", "vu", [] { return noise(4096, 13); }},
        {"vu-empty", "vu", [] { return Bytes{}; }},
        {"card-as-vu", "vu", [] { return written(true, parsed(seedCard("1"))); }},
    };
    return all;
}

// This lies in the source tree, not the build folder, so an update run changes the committed files
// directly.
const fs::path kRecorded = fs::path(KV_SOURCE_DIR) / "tests" / "golden" / "decoder";

class SyntheticAnswer : public ::testing::TestWithParam<Case> {};

TEST_P(SyntheticAnswer, IsUnchanged) {
    const Case& c = GetParam();
    checkAnswer(kRecorded / (std::string(c.name) + ".txt"), answer(c.bytes(), c.kind, emptyDir(), c.name), true);
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so "card-gen2-cut"
// becomes "card_gen2_cut". Two names that differ only in dash and underscore would clash.
std::string testName(const char* name) {
    std::string n = name;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Downloads, SyntheticAnswer, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return testName(info.param.name); });

// The comparison is on the full file name with ".txt", so any other file put in this folder fails
// the test as well.
TEST(SyntheticAnswerFiles, EachBelongsToACase) {
    for (const auto& e : fs::directory_iterator(kRecorded)) {
        bool known = false;
        for (const Case& c : cases()) known = known || e.path().filename() == std::string(c.name) + ".txt";
        EXPECT_TRUE(known) << "no case writes " << e.path();
    }
}

// The real samples, once with the root keys beside the decoder (so the
// signature verdicts count) and once without.
using golden::Sample;
using golden::kSamples;
using golden::samplesGoldenDir;

class SampleAnswer : public ::testing::TestWithParam<Sample> {};

// The run without keys comes first because the missing-key skip below leaves the test; in the
// other order a machine without keys would compare nothing.
TEST_P(SampleAnswer, IsUnchangedWithAndWithoutKeys) {
    const Sample& c = GetParam();
    const fs::path download = fs::path(KV_SAMPLES_DIR) / c.kind / (std::string(c.name) + ".ddd");
    if (!fs::exists(download)) GTEST_SKIP() << "sample " << c.name << " not found";
    std::ifstream f(download, std::ios::binary);
    // The stream iterators read raw characters without skipping white space, and the binary mode
    // stops newline translation, so the decoder gets the file byte for byte.
    const Bytes bytes((std::istreambuf_iterator<char>(f)), {});
    const fs::path dir = samplesGoldenDir() / "decoder";
    checkAnswer(dir / (std::string(c.name) + ".nokeys.txt"), answer(bytes, c.kind, emptyDir(), std::string(c.name) + ".nokeys"), false);
    // One key file stands for the whole set. Skipping here does not hide a failure of the
    // comparison above, which has already been recorded.
    if (!fs::exists(fs::path(KV_KEYS_DIR) / "pks1" / "EC_PK.bin")) GTEST_SKIP() << "no root keys in " << KV_KEYS_DIR;
    // The ".keys" and ".nokeys" endings keep the two answers of one sample apart, both as recorded
    // files and as full dumps.
    checkAnswer(dir / (std::string(c.name) + ".keys.txt"), answer(bytes, c.kind, KV_KEYS_DIR, std::string(c.name) + ".keys"), false);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleAnswer, ::testing::ValuesIn(kSamples),
                         [](const auto& info) { return testName(info.param.name); });

}  // namespace
