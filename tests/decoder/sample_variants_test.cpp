// The real downloads as card readers and download tools leave them: behind
// a 76 06 prefix, padded with zeros or 0xFF, followed by noise or a line
// feed, cut short at the end or in the middle, in another order. Each
// variant decodes; what it still holds equals the reference decode of the
// original on every field, what it lost is named in exactly one warning, and
// neither reader takes it for a download of the other kind.
#include <filesystem>
#include <map>
#include <set>

#include "card_test_util.h"
#include "download_variant_util.h"
#include "vu_test_util.h"

namespace {

namespace fs = std::filesystem;

using namespace ddtest;

// Decodes each sample once as it is, builds damaged or rearranged variants of its bytes, and holds
// every variant against both that first decode and the stored reference JSON. The first decode
// supplies the log lines to subtract; the reference supplies the field values. Card files are
// split by tlvsOf, unit files by the transfers their own decoder reports. The cut of a Variant
// decides which blocks must survive: it is npos for an uncut file, so no element ends beyond it
// and nothing counts as lost.
const fs::path kSamples = fs::path(KV_SAMPLES_DIR);

class CardSampleVariants : public ::testing::TestWithParam<const char*> {};

TEST_P(CardSampleVariants, DecodeToTheReferenceOfTheirOriginalWithOneWarning) {
    const fs::path ddd = kSamples / "card" / (std::string(GetParam()) + ".ddd");
    const fs::path refPath = kSamples / "reference" / (std::string(GetParam()) + ".json");
    // The test is skipped, not failed, when either the download or its reference is absent.
    if (!fs::exists(ddd) || !fs::exists(refPath)) GTEST_SKIP() << "sample " << ddd << " not available";
    const Bytes f = ddtest::readBytes(ddd);
    const kv::Value ref = ddtest::json(ddtest::readText(refPath));
    const cardtest::Decoded base = cardtest::decode(f);
    ASSERT_TRUE(base.ok) << base.log();
    const auto tlvs = tlvsOf(f);

    std::vector<Variant> variants = trailingVariants(f, "they do not start a card file");
    // The empty warning list means the prefix must be accepted silently. It shifts the elements by
    // two bytes, which addedWarnings tolerates because it blanks offsets.
    variants.push_back({"76 06 prefix", concat({0x76, 0x06}, f), std::string::npos, {}});
    variants.push_back({"reordered", reversedCard(f), std::string::npos, {}});
    const size_t endCut = f.size() - 100;
    variants.push_back({"cut at the end", prefix(f, endCut), endCut, cardCutWarning(tlvs, endCut)});
    const CardTlv* activity = nullptr;  // the last activity file: Gen2 where there is one
    // There is no break, so a later match replaces an earlier one.
    for (const CardTlv& t : tlvs)
        if (t.fid == 0x0504 && (t.appendix == 0x00 || t.appendix == 0x02)) activity = &t;
    ASSERT_NE(activity, nullptr);
    // The 5 header bytes are stepped over and half of the value is kept. With offset 200 and end
    // 1205 the value has 1000 bytes, the cut falls at 705, and cardCutWarning expects 500 bytes
    // present.
    const size_t midCut = activity->offset + 5 + (activity->end - activity->offset - 5) / 2;
    variants.push_back({"cut inside the activity file", prefix(f, midCut), midCut, cardCutWarning(tlvs, midCut)});

    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const cardtest::Decoded d = cardtest::decode(v.file);
        ASSERT_TRUE(d.ok) << d.log();
        const auto added = addedWarnings(base, d);
        // Has to be an ASSERT: added[0] is read next and would be out of range if the expected
        // warning were not there.
        ASSERT_EQ(added.size(), v.warning.empty() ? 0u : 1u) << d.log();
        if (!v.warning.empty()) {
            EXPECT_TRUE(containsAll(added[0], v.warning));
        }

        // A file cut in its middle loses the TLVs behind the cut as well, and data and signature
        // have separate keys, so a block can survive while its _sig is lost.
        std::set<std::string> lost;
        for (const CardTlv& t : tlvs)
            if (t.end > v.cut && !cardKeyOf(t).empty()) lost.insert(cardKeyOf(t));
        // Going through JSON text gives our values the same parsed form as the reference before
        // they are compared.
        const kv::Value ours = ddtest::json(kv::toJSON(kv::Value(d.out)));
        for (const auto& [key, block] : ref.asRecord()) {
            // A reference key that the untouched original does not yield either is expected to be
            // absent here too.
            const bool expected = base.out.has(key) && !lost.count(key);
            EXPECT_EQ(ours.asRecord().has(key), expected) << key;
            if (expected && ours.asRecord().has(key)) expectSameAsReference(ours.asRecord().at(key), block, key);
        }
        expectCutShort(ours.asRecord(), v.cut != std::string::npos, firstLost(tlvs, v.cut));
        // The other direction: a variant may not bring in a key the reference lacks, apart from
        // the account of what was left out.
        for (const auto& [key, block] : ours.asRecord())
            EXPECT_TRUE(ref.asRecord().has(key) || key == ddd::kLeftOutKey) << key;

        const vutest::Decoded asUnit = vutest::decode(v.file);
        EXPECT_FALSE(asUnit.ok) << "taken for a unit download";
        EXPECT_TRUE(asUnit.logged("error", "not a vehicle unit download")) << asUnit.log();
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, CardSampleVariants,
                         ::testing::Values("se-testcard-gen2", "testcard-gen1-musterfrau", "es-card-gen1-2022",
                                           "es-card-gen1-2007", "rus-card-gen1-aetr",
                                           "rus-national-card-nonstandard"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores; the
                             // hyphen is the one other character in the names above.
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

// ---- vehicle units ----

bool isActivities(uint8_t trep) { return (trep & 0x0F) == 0x02; }

// The UTC date of the i-th day of an activities list of the reference.
std::string referenceDay(const kv::Value& days, size_t i) {
    const kv::Value& day = days.asList().at(i);
    const kv::Value* date = day.asRecord().find("time_real");
    // A day without time_real carries its date as the first record of a record array instead.
    if (!date) date = &day.asRecord().at("date_of_day_downloaded_record_array").asRecord().at("records").asList().at(0);
    // The first ten characters of an ISO time are its date: 2022-03-04T00:00:00Z gives 2022-03-04.
    return date->asString().substr(0, 10);
}

class UnitSampleVariants : public ::testing::TestWithParam<const char*> {};

TEST_P(UnitSampleVariants, DecodeToTheReferenceOfTheirOriginalWithOneWarning) {
    const fs::path ddd = kSamples / "vu" / (std::string(GetParam()) + ".ddd");
    const fs::path refPath = kSamples / "reference" / (std::string(GetParam()) + ".json");
    if (!fs::exists(ddd) || !fs::exists(refPath)) GTEST_SKIP() << "sample " << ddd << " not available";
    const Bytes f = ddtest::readBytes(ddd);
    const kv::Value ref = ddtest::json(ddtest::readText(refPath));
    const vutest::Decoded base = vutest::decode(f);
    ASSERT_TRUE(base.ok) << base.log();
    const auto& transfers = base.transfers;

    // The warning for a cut at `cut`, naming the transfer and, for a day, its date.
    auto cutWarning = [&](size_t cut) -> std::vector<std::string> {
        // Counts the days that end before the cut, which is the index of the cut day in the
        // reference list: after two whole days it is 2, the third entry.
        size_t dayIndex = 0;
        for (const auto& t : transfers) {
            if (t.end <= cut) {
                dayIndex += isActivities(t.trep);
                continue;
            }
            std::vector<std::string> parts = {"download incomplete: transfer " + hex(t.trep, 2),
                                              "at offset " + std::to_string(t.offset) +
                                                  " is cut short by the end of the file"};
            if (isActivities(t.trep))
                parts.push_back("day " + referenceDay(ref.asRecord().at(ddd::vu::trepKey(t.trep)), dayIndex));
            return parts;
        }
        // Reached when no transfer extends past the cut; then no warning is expected.
        return {};
    };

    std::vector<Variant> variants = trailingVariants(f, "they do not start a transfer");
    const size_t endCut = f.size() - 100;
    variants.push_back({"cut at the end", prefix(f, endCut), endCut, cutWarning(endCut)});
    // The pointers refer into base.transfers, which is const and lives until the test ends.
    std::vector<const ddd::vu::Transfer*> days;
    for (const auto& t : transfers)
        if (isActivities(t.trep)) days.push_back(&t);
    // With three days or more the middle one has a whole day on either side: for three, index 1 is
    // taken.
    ASSERT_GE(days.size(), 3u);
    const ddd::vu::Transfer& middle = *days[days.size() / 2];
    const size_t midCut = middle.offset + (middle.end - middle.offset) / 2;
    variants.push_back({"cut inside a day", prefix(f, midCut), midCut, cutWarning(midCut)});
    // The overview last instead of first.
    Bytes moved;
    // Two passes move the list transfers to the front but keep the order within each group, so the
    // days still match the reference by index.
    for (const auto& t : transfers)
        if (ddd::vu::isListTrep(t.trep)) moved = concat(moved, slice(f, t.offset, t.end));
    for (const auto& t : transfers)
        if (!ddd::vu::isListTrep(t.trep)) moved = concat(moved, slice(f, t.offset, t.end));
    variants.push_back({"overview last", moved, std::string::npos, {}});

    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const vutest::Decoded d = vutest::decode(v.file);
        ASSERT_TRUE(d.ok) << d.log();
        const auto added = addedWarnings(base, d);
        ASSERT_EQ(added.size(), v.warning.empty() ? 0u : 1u) << d.log();
        if (!v.warning.empty()) {
            EXPECT_TRUE(containsAll(added[0], v.warning));
        }

        std::map<std::string, size_t> kept;  // transfers of each key that end before the cut
        for (const auto& t : transfers)
            if (t.end <= v.cut) ++kept[ddd::vu::trepKey(t.trep)];
        const kv::Value ours = ddtest::json(kv::toJSON(d.out));
        for (const auto& [key, block] : ref.asRecord()) {
            // Unlike the card test this needs a count, since several transfers can share one key
            // and a cut may take only some of them.
            const size_t n = kept.count(key) ? kept.at(key) : 0;
            EXPECT_EQ(ours.asRecord().has(key), n > 0) << key;
            if (n == 0 || !ours.asRecord().has(key)) continue;
            const kv::Value& mine = ours.asRecord().at(key);
            if (!block.isList()) {
                expectSameAsReference(mine, block, key);
                continue;
            }
            ASSERT_TRUE(mine.isList()) << key;
            // Stops the test on a wrong length, so that the loop below does not index past the end
            // of our list.
            ASSERT_EQ(mine.asList().size(), n) << key;
            // A cut takes transfers from the end only, so the i-th one kept is compared with the
            // i-th of the reference.
            for (size_t i = 0; i < n; ++i)
                expectSameAsReference(mine.asList()[i], block.asList()[i], key + "/" + std::to_string(i));
        }
        // The first transfer that ends beyond the cut is the one cut short; later ones are lost
        // whole. It stays null for an uncut file.
        const ddd::vu::Transfer* cutShort = nullptr;
        for (const auto& t : transfers)
            if (!cutShort && t.end > v.cut) cutShort = &t;
        const kv::Value* lostBlock = ours.asRecord().find(ddd::kLeftOutKey);
        EXPECT_EQ(lostBlock != nullptr, v.cut != std::string::npos);
        if (lostBlock && cutShort) {
            // Only the block is compared here; the date of a cut day is checked through the
            // warning text.
            EXPECT_EQ(kv::str(kv::get(kv::orList(kv::get(*lostBlock, "left_out")).at(0), "block")),
                      ddd::vu::trepKey(cutShort->trep));
        }
        for (const auto& [key, block] : ours.asRecord())
            EXPECT_TRUE(ref.asRecord().has(key) || key == ddd::kLeftOutKey) << key;

        // The card reader must refuse the same bytes with its own error, whatever padding or cut
        // they carry.
        const cardtest::Decoded asCard = cardtest::decode(v.file);
        EXPECT_FALSE(asCard.ok) << "taken for a card download";
        EXPECT_TRUE(asCard.logged("error", "not a card download")) << asCard.log();
    }
}

INSTANTIATE_TEST_SUITE_P(Units, UnitSampleVariants,
                         ::testing::Values("es-vu-gen1-5104JNL", "es-vu-gen1-4449KCW-2022", "es-vu-gen1-4449KCW-2023",
                                           "pl-vu-gen2v2"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
