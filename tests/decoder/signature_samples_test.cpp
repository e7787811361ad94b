// Signature checks on the real downloads with the real European root keys
// (both read from ../shared; skipped when absent).
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/wait.h>

#include "card_test_util.h"
#include "decoder/signatures.h"
#include "test_pki.h"

namespace {

namespace fs = std::filesystem;
using ddtest::Bytes;

// Both folders come from macros that the build must define. Sample names are resolved below the
// first, key files below the second.
const fs::path kSamples = KV_SAMPLES_DIR;
const fs::path kKeys = KV_KEYS_DIR;

// Tests call this before they touch realKeys(). It looks only for the first-generation key file
// and the folder of second-generation keys, not at what they hold.
bool haveKeys() { return fs::exists(kKeys / "pks1" / "EC_PK.bin") && fs::is_directory(kKeys / "pks2"); }

// Loads the keys on the first call and returns the same object from then on, so the pointers to it
// kept in test tables stay valid. The loader's log is dropped, so a key that fails to load shows
// up only as blocks that do not verify.
const ddd::sig::RootKeys& realKeys() {
    static const ddd::sig::RootKeys keys = [] {
        ddd::Log log(false);
        return ddd::sig::loadRootKeys(kKeys.string(), log);
    }();
    return keys;
}

// Result of one decoding run. The log lines sit in the base class, so a test can ask d.logged(...)
// and print d.log() on the same object.
struct Decoded : ddtest::LogLines {
    bool ok = false;
    kv::Record out;
};

// Runs the card or the unit decoder in-process with the given root keys. The lines are copied out
// at the end because the log is local to this call.
Decoded decode(bool card, const Bytes& in, const ddd::sig::RootKeys& keys) {
    Decoded d;
    ddd::Log log(false);
    d.ok = card ? ddd::decodeCard(in, d.out, log, keys) : ddd::decodeVu(in, d.out, log, keys);
    d.lines = log.lines();
    return d;
}

// Blocks with "verified" (list elements as "key[i]"), split by its value.
void flags(const kv::Record& out, std::set<std::string>& yes, std::set<std::string>& no) {
    // Sorts one value under its name. A value that is no record, or has no "verified" field, lands
    // in neither set, so blocks that carry no signature result never count as failures. A
    // "verified" that is not a boolean counts as not verified.
    auto one = [&](const std::string& name, const kv::Value& v) {
        if (!v.isRecord() || !v.asRecord().has("verified")) return;
        const kv::Value& f = v.asRecord().at("verified");
        (f.isBool() && f.asBool() ? yes : no).insert(name);
    };
    for (const auto& [k, v] : out) {
        // Entries whose key ends in "_sig" are left out of both sets. The length test comes first
        // because k.size() - 4 would wrap around for a shorter key and compare would throw.
        if (k.size() > 4 && k.compare(k.size() - 4, 4, "_sig") == 0) continue;
        if (v.isList())
            for (size_t i = 0; i < v.asList().size(); ++i) one(k + "[" + std::to_string(i) + "]", v.asList()[i]);
        else
            one(k, v);
    }
}

// One download and what is expected of it. The file is named relative to the samples folder and
// without ".ddd"; card picks the decoder.
struct Sample {
    const char* file;
    bool card;
    size_t verified;  // blocks ours verifies
};

// The last number is an exact count, so it must be updated when the decoder starts or stops
// verifying a block. A zero still requires the file to decode; it only says that no block may come
// out verified.
const Sample kAll[] = {
    {"card/es-card-gen1-2007", true, 9},          {"card/es-card-gen1-2022", true, 9},
    {"card/rus-card-gen1-aetr", true, 12},        {"card/rus-national-card-nonstandard", true, 0},
    {"card/se-testcard-gen2", true, 0},           {"card/testcard-gen1-musterfrau", true, 0},
    {"vu/es-vu-gen1-5104JNL", false, 34},         {"vu/es-vu-gen1-4449KCW-2022", false, 34},
    {"vu/es-vu-gen1-4449KCW-2023", false, 34},    {"vu/pl-vu-gen2v2", false, 47},
};

// GoogleTest finds this by argument-dependent lookup and prints the file name for a parameter.
// Without it the struct would be shown as raw bytes.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }

Bytes sampleBytes(const std::string& file) { return ddtest::readBytes(kSamples / (file + ".ddd")); }

class SignatureSample : public ::testing::TestWithParam<Sample> {};

// Ours verifies every block the reference verifies, and more where it is
// right to: the reference never marks a unit's list blocks (activities,
// events, speed, technical data), although their signatures hold. The one
// block set the reference verifies and ours refuses is the Swedish test
// card's second generation: its member-state certificate is a test
// authority's that the European root did not sign (the certificate's own
// signature fails under the root key), so nothing below it can be trusted.
TEST_P(SignatureSample, VerifiesWhatTheReferenceVerifies) {
    const Sample& s = GetParam();
    // The reference folder is flat: "card/es-card-gen1-2007" is compared with
    // "reference/es-card-gen1-2007.json". Two samples may therefore not share a file name, even in
    // different subfolders.
    const fs::path ref = kSamples / "reference" / (fs::path(s.file).filename().string() + ".json");
    if (!fs::exists(kSamples / (std::string(s.file) + ".ddd")) || !fs::exists(ref) || !haveKeys())
        GTEST_SKIP() << "samples or keys not found under " << kSamples.parent_path();
    const Decoded d = decode(s.card, sampleBytes(s.file), realKeys());
    ASSERT_TRUE(d.ok) << d.log();
    std::set<std::string> yes, no, refYes, refNo;
    flags(d.out, yes, no);
    flags(ddtest::json(ddtest::readText(ref)).asRecord(), refYes, refNo);
    // For this one file the expectation is turned round: what the reference verifies must appear
    // in our set of unverified blocks. A block absent from our output fails too, because it is
    // then in neither set.
    const bool testAuthority = std::string(s.file) == "card/se-testcard-gen2";
    // Only the reference's verified blocks are compared. What it leaves unverified is no
    // yardstick, so refNo is filled but not consulted.
    for (const std::string& k : refYes) {
        if (testAuthority) {
            EXPECT_TRUE(no.count(k)) << k;
        } else {
            EXPECT_TRUE(yes.count(k)) << k << "\n" << d.log();
        }
    }
    if (testAuthority) {
        EXPECT_TRUE(d.logged("warn", "second-generation card signatures not verified, the member-state certificate "
                                     "does not verify under the root key"))
            << d.log();
    }
    // Extra verified blocks are accepted only as list elements of a unit file. A name such as
    // "vu_activities_1[4]" passes, while an extra name without "[" or any extra block on a card
    // fails.
    for (const std::string& k : yes) {
        if (!refYes.count(k)) {
            EXPECT_TRUE(!s.card && k.find('[') != std::string::npos) << k;
        }
    }
    EXPECT_EQ(yes.size(), s.verified) << d.log();
    // Every block left unverified is named in a warning.
    for (const std::string& k : no) {
        // Drops the index, so "vu_activities_2_v2[2]" is looked up as "vu_activities_2_v2". For a
        // name without "[", find returns npos and substr keeps the whole name.
        const std::string base = k.substr(0, k.find('['));
        EXPECT_TRUE(d.logged("warn", base)) << k << "\n" << d.log();
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SignatureSample, ::testing::ValuesIn(kAll),
                         [](const ::testing::TestParamInfo<Sample>& i) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so "card/rus-card-gen1-aetr" becomes
                             // "rus_card_gen1_aetr". The results must stay distinct.
                             std::string n = fs::path(i.param.file).filename().string();
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

// Offsets inside real files for the changes below.
size_t efValue(const Bytes& file, uint16_t fid, uint8_t appendix) {
    // Walks the card file block by block. Each block has a five-byte header: two bytes of file
    // identifier, one of appendix and two of length, followed by the value.
    size_t p = 0;
    while (p + 5 <= file.size()) {
        // The length is big-endian and counts only the value: 01 F4 means 500 bytes, so the next
        // header starts 505 bytes after this one.
        const size_t len = size_t(file[p + 3]) << 8 | file[p + 4];
        if ((file[p] << 8 | file[p + 1]) == fid && file[p + 2] == appendix) return p + 5;
        p += 5 + len;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so a return value is still
    // needed.
    ADD_FAILURE() << "EF not found";
    return 0;
}

// Returns the position of each transfer with its signed and signature ranges, as offsets into the
// file passed in. The decoded record is not needed here.
std::vector<ddd::vu::Transfer> transfersOf(const Bytes& file) {
    kv::Record out;
    ddd::Log log(false);
    std::vector<ddd::vu::Transfer> ts;
    EXPECT_TRUE(ddd::vu::readVuDownload(file, out, log, &ts));
    return ts;
}

const ddd::vu::Transfer& nth(const std::vector<ddd::vu::Transfer>& ts, uint8_t trep, size_t n) {
    // The count n drops only on a matching transfer, because && skips the decrement otherwise. It
    // starts at zero: nth(ts2, 0x32, 2) is the third such transfer. The result refers into ts,
    // which must outlive it.
    for (const auto& t : ts)
        if (t.trep == trep && n-- == 0) return t;
    throw std::runtime_error("transfer not found");
}

TEST(SignatureSampleTampering, AChangedByteOrAForeignCertificateShows) {
    if (!haveKeys() || !fs::exists(kSamples / "card" / "es-card-gen1-2022.ddd") ||
        !fs::exists(kSamples / "vu" / "pl-vu-gen2v2.ddd") || !fs::exists(kSamples / "vu" / "es-vu-gen1-5104JNL.ddd"))
        GTEST_SKIP() << "samples or keys not found under " << kSamples.parent_path();
    const Bytes card = sampleBytes("card/es-card-gen1-2022");
    const Bytes otherCard = sampleBytes("card/es-card-gen1-2007");
    const Bytes unit2 = sampleBytes("vu/pl-vu-gen2v2");
    const Bytes unit1 = sampleBytes("vu/es-vu-gen1-5104JNL");
    // The offsets are taken from the unchanged files. They also hold for the changed copies,
    // because each change overwrites bytes in place and none moves what follows.
    const auto ts2 = transfersOf(unit2), ts1 = transfersOf(unit1);
    const pki::Hierarchy testRoots(ddd::sig::kDriverCardSign);
    // The inner lambda keeps its own copy of the offset, since it runs long after flipAt has
    // returned. XOR with 1 is certain to alter the byte, whatever its value.
    auto flipAt = [](size_t at) { return [at](Bytes& b) { b[at] ^= 0x01; }; };
    // One change to one file and its expected effect. A null keys pointer stands for the roots of
    // the test hierarchy, and warning is a part of the expected log text.
    struct Case {
        const char* name;
        const Bytes* file;
        bool card;
        std::function<void(Bytes&)> change;
        const ddd::sig::RootKeys* keys;
        std::vector<std::string> unverified;  // empty: nothing verifies
        std::string warning;
    } cases[] = {
        {"card: a byte of the activity data", &card, true, flipAt(efValue(card, 0x0504, 0) + 5000), &realKeys(),
         {"card_driver_activity_1"}, "signature of card_driver_activity_1 not verified: signature mismatch"},
        {"card: a byte of a signature", &card, true, flipAt(efValue(card, 0x0505, 1) + 64), &realKeys(),
         {"card_vehicles_used_1"}, "signature of card_vehicles_used_1 not verified: signature mismatch"},
        {"card: a byte of the card certificate", &card, true, flipAt(efValue(card, 0xC100, 0) + 150), &realKeys(), {},
         "the equipment certificate does not verify under the member-state key"},
        {"card: a byte of the member-state certificate", &card, true, flipAt(efValue(card, 0xC108, 0) + 3),
         &realKeys(), {}, "the member-state certificate does not verify under the root key"},
        {"card: the certificates of another card", &card, true,
         [&](Bytes& b) {
             // A sound chain, but not the one of the key that signed this card's data.
             for (uint16_t fid : {0xC100, 0xC108}) {
                 // The two cards are searched separately because the same certificate may lie at
                 // different offsets. Exactly 194 bytes, the length of a first-generation
                 // certificate, are replaced, so the block headers remain right.
                 const size_t from = efValue(otherCard, fid, 0), to = efValue(b, fid, 0);
                 std::copy(otherCard.begin() + long(from), otherCard.begin() + long(from) + 194, b.begin() + long(to));
             }
         },
         &realKeys(), {}, "not verified: signature mismatch"},
        {"card: the wrong root", &card, true, [](Bytes&) {}, nullptr, {}, "does not verify under the root key"},
        // Inside the odometer record, after the day's date array.
        {"unit: a byte of the third day", &unit2, false, flipAt(nth(ts2, 0x32, 2).signedBegin + 15), &realKeys(),
         {"vu_activities_2_v2[2]"}, "signature of vu_activities_2_v2[2]"},
        {"unit: a byte of the unit certificate", &unit2, false, flipAt(nth(ts2, 0x31, 0).signedBegin - 30),
         &realKeys(), {}, "the equipment certificate does not verify"},
        {"unit: a byte of the overview signature", &unit2, false, flipAt(nth(ts2, 0x31, 0).signatureBegin + 1),
         &realKeys(), {"vu_overview_2_v2"}, "signature of vu_overview_2_v2"},
        {"unit: a byte of the first-generation technical data", &unit1, false,
         flipAt(nth(ts1, 0x05, 0).signedBegin + 40), &realKeys(), {"vu_technical_data_1[0]"},
         "signature of vu_technical_data_1[0]"},
        {"unit: a byte of the first-generation signature", &unit1, false, flipAt(nth(ts1, 0x02, 4).signatureBegin),
         &realKeys(), {"vu_activities_1[4]"}, "signature of vu_activities_1[4]"},
        {"unit: the wrong roots", &unit2, false, [](Bytes&) {}, nullptr, {}, "no installed root key"},
    };
    const ddd::sig::RootKeys wrong = testRoots.roots();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so changes do not add up from one case to the next.
        Bytes changed = *c.file;
        c.change(changed);
        const Decoded d = decode(c.card, changed, c.keys ? *c.keys : wrong);
        // A broken signature must not make decoding fail. It may show only in the flags and the
        // warnings.
        ASSERT_TRUE(d.ok) << d.log();
        std::set<std::string> yes, no;
        flags(d.out, yes, no);
        if (c.unverified.empty()) {
            // The streamed *yes.begin() is evaluated only when the check fails, and then the set
            // has an element.
            EXPECT_TRUE(yes.empty()) << *yes.begin();
        } else {
            // The whole set is compared, so the check also proves that no other block lost its
            // verified flag through the change.
            EXPECT_EQ(std::vector<std::string>(no.begin(), no.end()), c.unverified) << d.log();
        }
        EXPECT_TRUE(d.logged("warn", c.warning)) << d.log();
    }
}

// The real program, started in the keys folder as the host starts it, and in
// a folder without keys.
TEST(SignatureProgram, ChecksWithTheKeysOfItsWorkingDirectory) {
    const fs::path sample = kSamples / "vu" / "pl-vu-gen2v2.ddd";
    if (!haveKeys() || !fs::exists(sample)) GTEST_SKIP() << "samples or keys not found under " << kSamples.parent_path();
    const fs::path empty = fs::path(::testing::TempDir()) / "kv-no-keys";
    fs::create_directories(empty);
    for (const fs::path& cwd : {kKeys, empty}) {
        SCOPED_TRACE(cwd.string());
        const fs::path out = fs::path(::testing::TempDir()) / "sig_program_out.json";
        // The program looks for its keys in the working directory, hence the cd in front. It reads
        // the download from standard input and writes JSON to standard output; its messages are
        // discarded so they cannot mix with the JSON. A failed cd also ends in a non-zero status.
        const std::string cmd = "cd '" + cwd.string() + "' && '" + std::string(KV_BIN_DIR) + "/dddparser' -vu < '" +
                                sample.string() + "' > '" + out.string() + "' 2>/dev/null";
        const int rc = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code. A program ended by a signal fails
        // the first half of this check.
        ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
        std::set<std::string> yes, no;
        flags(ddtest::json(ddtest::readText(out)).asRecord(), yes, no);
        // The same 47 blocks are expected in both runs, and only the flag differs: without keys
        // they are still in the output with a "verified" that is not true.
        if (cwd == kKeys) {
            EXPECT_EQ(yes.size(), 47u);
            EXPECT_TRUE(no.empty());
        } else {
            EXPECT_TRUE(yes.empty());
            EXPECT_EQ(no.size(), 47u);
        }
    }
}

}  // namespace
