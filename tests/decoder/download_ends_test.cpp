// How a download ends, on small synthetic files of both kinds: padding,
// noise and a line feed after the last element are trailing data (one
// warning, everything before kept); an element cut short by the end of the
// file is left out with one warning that names it, and the elements before
// it are kept, as long as the card identification or the unit overview was
// read; otherwise the file is refused. No variant is taken for a download
// of the other kind.
#include <map>
#include <set>
#include <stdexcept>

#include "card_test_util.h"
#include "download_variant_util.h"
#include "vu_test_util.h"

namespace {

using namespace ddtest;

// ---- cards ----

// Both applications, three days in each.
kv::Value cardDescription(bool viaUnit = false) {
    // Each day holds two changes, and both decoders' tests rely on the count: dayCount() must find
    // these three days in each activity block that survives.
    kv::List days;
    for (const char* date : {"2024-03-04", "2024-03-05", "2024-03-06"})
        days.push_back(kv::Record{{"date", date},
                                  {"changes", kv::List{kv::Record{{"min", 0}, {"act", "rest"}},
                                                       kv::Record{{"min", 480}, {"act", "drive"}}}}});
    // via_vu is the one setting that differs between fixtures. The "76 06 prefix" variant sets it
    // and must decode to the same blocks as the plain file, with no extra warning.
    return kv::Record{{"generation", 2}, {"via_vu", viaUnit}, {"days", days}};
}

// Returns a reference into the caller's vector, so the vector must outlive it. A missing element
// throws rather than giving a null, so a changed fixture fails at once instead of yielding wrong
// offsets.
const CardTlv& findCardTlv(const std::vector<CardTlv>& tlvs, uint16_t fid, uint8_t appendix) {
    for (const CardTlv& t : tlvs)
        if (t.fid == fid && t.appendix == appendix) return t;
    throw std::runtime_error("no such TLV in the fixture");
}

// Counts 0 both for an absent block and for one without a list of days, so a lost block needs no
// separate check. The copy in whole has to stay alive while days refers into it.
size_t dayCount(const kv::Record& out, const std::string& key) {
    const kv::Value whole(out);
    const kv::Value& days = cardtest::at(whole, key + "/decoded_activity_daily_records");
    return days.isList() ? days.asList().size() : 0;
}

// Decodes the whole file once as a base, then holds each variant against it: same blocks except
// those past the cut, and at most one warning more.
TEST(CardDownloadEnds, KeepsWhatWasReadAndNamesWhatWasLost) {
    const Bytes f = cardtest::synthCard(cardDescription());
    const auto tlvs = tlvsOf(f);
    const cardtest::Decoded base = cardtest::decode(f);
    ASSERT_TRUE(base.ok) << base.log();
    // The base must be free of warnings, otherwise a warning found in a variant could not be put
    // down to its ending.
    ASSERT_TRUE(addedWarnings({}, base).empty()) << base.log();

    const CardTlv& activity2 = findCardTlv(tlvs, 0x0504, 0x02);
    // npos is the largest size_t, so no element ends beyond it and the test t.end > v.cut finds
    // nothing lost.
    const size_t none = std::string::npos;
    std::vector<Variant> variants = trailingVariants(f, "they do not start a card file");
    // Bytes appended to the file start at its old size, which is the offset their warnings must
    // give.
    const std::string end = std::to_string(f.size());
    // A five-byte header (identifier 0xC209, appendix 0, length 3) and three bytes of value, 8 in
    // all. With 20 bytes of noise behind it, that makes the 28 trailing bytes expected below.
    const Bytes unknownFile = {0xC2, 0x09, 0x00, 0x00, 0x03, 1, 2, 3};
    // Each entry gives a name, the file, the offset of the cut in the original file and the parts
    // its one warning must contain. The byte counts follow from the cuts: 30 bytes off a 64-byte
    // signature leave 34, and 1000 bytes from the start of an element are 5 of header and 995 of
    // value.
    variants.insert(variants.end(), {
        {"76 06 prefix", cardtest::synthCard(cardDescription(true)), none, {}},
        {"elements in another order", reversedCard(f), none, {}},
        {"half a file header", concat(f, {0x05, 0x04, 0x00}), none,
         {"download incomplete: the header of an EF 0x0504 element at offset " + end, "3 of 5 bytes"}},
        // An unknown file is skipped when the file ends after it, and is trailing data when junk does.
        {"unknown file at the end", concat(f, unknownFile), none,
         {"unknown file identifier: EF 0xC209 appendix 0x00 at offset " + end}},
        {"unknown file, then noise", concat(concat(f, unknownFile), noise(20)), none,
         {"trailing data: 28 bytes at offset " + end, "they do not start a card file"}},
        {"cut at the end", prefix(f, f.size() - 30), f.size() - 30,
         {"download incomplete: signature of EF 0x0524 (gnss_accumulated_driving) at offset " +
              std::to_string(tlvs.back().offset),
          "(64 bytes declared, 34 present), left out"}},
        {"cut inside a card file", prefix(f, activity2.offset + 1000), activity2.offset + 1000,
         {"download incomplete: EF 0x0504 (card_driver_activity_2) at offset " + std::to_string(activity2.offset),
          "(13780 bytes declared, 995 present), left out"}},
        {"cut between a file and its signature", prefix(f, activity2.end), activity2.end,
         {"download incomplete: the signature of EF 0x0504 (card_driver_activity_2) is missing at the end of the file"}},
    });
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const cardtest::Decoded d = cardtest::decode(v.file);
        ASSERT_TRUE(d.ok) << d.log();
        const auto added = addedWarnings(base, d);
        // Exactly one warning, not at least one: a single cut must not also be reported as
        // trailing data or once per lost element.
        ASSERT_EQ(added.size(), v.warning.empty() ? 0u : 1u) << d.log();
        if (!v.warning.empty()) {
            EXPECT_TRUE(containsAll(added[0], v.warning));
        }
        // An element that ends exactly at the cut is complete and stays. In the cut between a file
        // and its signature it is therefore the signature that is lost, and the block goes with
        // it. A set, because the size check below must subtract each block once however many of
        // its elements are gone.
        std::set<std::string> lost;
        for (const CardTlv& t : tlvs)
            if (t.end > v.cut) lost.insert(cardKeyOf(t));
        for (const auto& [key, block] : base.out) {
            EXPECT_EQ(d.out.has(key), !lost.count(key)) << key;
            if (d.out.has(key)) {
                EXPECT_SAME(d.out.at(key), block);
            }
        }
        // Half a header after the whole file cut short an element of its own (EF 0x0504, appendix 0).
        const bool halfHeader = v.name == std::string("half a file header");
        // Half a header loses nothing of the original file, so its cut is none, yet it counts as
        // cut short.
        const bool cut = v.cut != none || halfHeader;
        expectCutShort(d.out, cut, halfHeader ? "card_driver_activity_1" : firstLost(tlvs, v.cut));
        // A cut adds one entry of its own to the output. Cutting the last signature loses one
        // block and gains that entry, so the size equals the base; half a header gives one more
        // than the base.
        EXPECT_EQ(d.out.size(), base.out.size() - lost.size() + (cut ? 1 : 0));
        EXPECT_EQ(dayCount(d.out, "card_driver_activity_1"), 3u);
        EXPECT_EQ(dayCount(d.out, "card_driver_activity_2"), lost.count("card_driver_activity_2") ? 0u : 3u);

        // The same bytes go to the other decoder, including the variant that starts with 76 06.
        const vutest::Decoded asUnit = vutest::decode(v.file);
        EXPECT_FALSE(asUnit.ok) << "taken for a unit download";
        EXPECT_TRUE(asUnit.logged("error", "not a vehicle unit download")) << asUnit.log();
    }
}

TEST(CardDownloadEnds, WithoutACompleteElementOrTheIdentificationTheFileIsRefused) {
    const Bytes f = cardtest::synthCard(cardDescription());
    const auto tlvs = tlvsOf(f);
    const CardTlv& id1 = findCardTlv(tlvs, 0x0520, 0x00);
    struct Case {
        const char* name;
        Bytes in;
        std::vector<std::string> error;
    };
    // The first file needs 5 + 25 = 30 bytes and only 20 are there, so not one element is
    // complete. In the last two cases complete elements do come before the identification, and the
    // file is refused all the same: "truncated" when it was cut, "unreadable" when padding
    // follows.
    const Case cases[] = {
        {"noise", noise(300), {"not a card download: no card file identifier at offset 0"}},
        {"the first file cut short", prefix(f, 20), {"length 25 of EF 0x0002 appendix 0x00 at offset 0 runs past the end"}},
        {"cut inside the identification", prefix(f, id1.offset + 50),
         {"truncated card download: the card identification (EF 0x0520) was not read"}},
        {"padding before the identification", concat(prefix(f, id1.offset), Bytes(64, 0x00)),
         {"unreadable card download: the card identification (EF 0x0520) was not read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cardtest::Decoded d = cardtest::decode(c.in);
        EXPECT_FALSE(d.ok);
        // Elements read before the refusal must not be left in the output.
        EXPECT_TRUE(d.out.empty());
        ASSERT_FALSE(d.lines.empty());
        EXPECT_EQ(d.lines.back().rfind("error: ", 0), 0u) << d.log();
        EXPECT_TRUE(containsAll(d.lines.back(), c.error));
    }
}

// ---- vehicle units ----

Bytes unit(const char* generation) {
    // The generation goes into the JSON as it stands: 1 and 2 become numbers, while the 2v2
    // parameter brings its own quotes and becomes a string.
    std::string d = std::string(R"({"generation":)") + generation +
                    R"(,"vehicle":{"vin":"VIN0000000000001","registration":"CA1234AB","nation":7},"days":[)";
    // The day is built as "0" plus one digit, 4 + i, so the loop can run to six days at most
    // before the date is malformed.
    for (int i = 0; i < 3; ++i)
        d += std::string(i ? "," : "") + R"({"date":"2024-03-0)" + std::to_string(4 + i) + R"(T23:59:59Z","odometer":)" +
             std::to_string(1000 + i) + R"(,"changes":[{"min":0,"act":"rest"},{"min":600,"act":"drive"}]})";
    d += R"(],"events":[{"type":5,"begin":"2024-03-05T10:00:00Z","end":"2024-03-05T10:01:00Z"}],)"
         R"("technical":{"manufacturer":"M","calibrations":[{"purpose":1,"w":8000}]}})";
    return vutest::synthVu(json(d));
}

class UnitDownloadEnds : public ::testing::TestWithParam<const char*> {};

TEST_P(UnitDownloadEnds, KeepsWhatWasReadAndNamesWhatWasLost) {
    const Bytes f = unit(GetParam());
    const vutest::Decoded base = vutest::decode(f);
    ASSERT_TRUE(base.ok) << base.log();
    const auto& ts = base.transfers;
    std::vector<const ddd::vu::Transfer*> days;
    const ddd::vu::Transfer* overview = nullptr;
    for (const auto& t : ts) {
        // Only the low four bits tell the kind of transfer here; the upper ones are masked off so
        // that the same test serves each generation. The pointers refer into base.transfers, which
        // must not change while they are used.
        if ((t.trep & 0x0F) == 0x02) days.push_back(&t);
        if ((t.trep & 0x0F) == 0x01) overview = &t;
    }
    ASSERT_EQ(days.size(), 3u);
    ASSERT_NE(overview, nullptr);
    const ddd::vu::Transfer& last = ts.back();
    const ddd::vu::Transfer& day2 = *days[1];
    auto named = [](const ddd::vu::Transfer& t, const std::string& what) {
        return "download incomplete: transfer " + hex(t.trep, 2) + " (" + what + ") at offset " +
               std::to_string(t.offset) + " is cut short by the end of the file";
    };
    // Moves the overview behind all other transfers, whose order stays the same. It must decode
    // like the original, without a warning.
    Bytes overviewLast;
    for (const auto& t : ts)
        if (&t != overview) overviewLast = concat(overviewLast, slice(f, t.offset, t.end));
    overviewLast = concat(overviewLast, slice(f, overview->offset, overview->end));

    const size_t none = std::string::npos;
    std::vector<Variant> variants = trailingVariants(f, "they do not start a transfer");
    // 40 bytes into the day its date can already be read, so the warning names the day; after 5
    // bytes it cannot.
    variants.insert(variants.end(), {
        {"overview last", overviewLast, none, {}},
        {"cut at the end", prefix(f, f.size() - 10), f.size() - 10, {named(last, "technical data")}},
        {"cut inside a day", prefix(f, day2.offset + 40), day2.offset + 40, {named(day2, "activities, day 2024-03-05")}},
        // Gen2: inside the header of the day's date array, so the day is not known.
        {"cut before the day's date", prefix(f, day2.offset + 5), day2.offset + 5, {named(day2, "activities")}},
    });
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const vutest::Decoded d = vutest::decode(v.file);
        ASSERT_TRUE(d.ok) << d.log();
        const auto added = addedWarnings(base, d);
        ASSERT_EQ(added.size(), v.warning.empty() ? 0u : 1u) << d.log();
        if (!v.warning.empty()) {
            EXPECT_TRUE(containsAll(added[0], v.warning));
        }
        // Complete transfers are counted per key because several can share one block, as the days
        // do. A cut inside the second day keeps one day, so that list must have length 1.
        std::map<std::string, size_t> kept;
        for (const auto& t : ts)
            if (t.end <= v.cut) ++kept[ddd::vu::trepKey(t.trep)];
        for (const auto& [key, block] : base.out.asRecord()) {
            const size_t n = kept.count(key) ? kept.at(key) : 0;
            // A block with no complete transfer must be missing altogether, not present as an
            // empty list.
            ASSERT_EQ(d.out.asRecord().has(key), n > 0) << key;
            if (n == 0) continue;
            const kv::Value& mine = d.out.asRecord().at(key);
            if (!block.isList()) {
                EXPECT_EQ(vutest::js(mine), vutest::js(block)) << key;
                continue;
            }
            ASSERT_EQ(mine.asList().size(), n) << key;
            // Transfers are lost from the end of the file, so the n that remain must match the
            // first n of the base, in order.
            for (size_t i = 0; i < n; ++i) EXPECT_EQ(vutest::js(mine.asList()[i]), vutest::js(block.asList()[i])) << key;
        }
        // The first transfer past the cut is the one broken off; those after it are gone entirely
        // and are not the one named.
        const ddd::vu::Transfer* cutShort = nullptr;
        for (const auto& t : ts)
            if (!cutShort && t.end > v.cut) cutShort = &t;
        const std::string day = v.name == std::string("cut inside a day") ? "2024-03-05" : "";
        expectCutShort(d.out.asRecord(), v.cut != none, cutShort ? ddd::vu::trepKey(cutShort->trep) : "", day);

        const cardtest::Decoded asCard = cardtest::decode(v.file);
        EXPECT_FALSE(asCard.ok) << "taken for a card download";
        EXPECT_TRUE(asCard.logged("error", "not a card download")) << asCard.log();
    }
}

TEST_P(UnitDownloadEnds, WithoutTheOverviewACutOrPaddedFileIsRefused) {
    const Bytes f = unit(GetParam());
    const vutest::Decoded base = vutest::decode(f);
    ASSERT_TRUE(base.ok) << base.log();
    // The days alone (the interface version, where there is one, stays first).
    Bytes daysOnly;
    for (const auto& t : base.transfers)
        if ((t.trep & 0x0F) == 0x02 || t.trep == 0x00) daysOnly = concat(daysOnly, slice(f, t.offset, t.end));
    // The control for the cases below: days without an overview are accepted when the file ends
    // properly, so the refusals come from the cut or the padding together with the missing
    // overview.
    const vutest::Decoded sound = vutest::decode(daysOnly);
    EXPECT_TRUE(sound.ok) << "a complete file of days alone is read: " << sound.log();

    struct Case {
        const char* name;
        Bytes in;
        const char* error;
    };
    // The first message stops at "0x" because the transfer's number depends on the generation.
    const Case cases[] = {
        {"days, the last one cut", prefix(daysOnly, daysOnly.size() - 10),
         "truncated download: no overview was read before the end of the file (it cut short transfer 0x"},
        {"days, then zeros", concat(daysOnly, Bytes(64, 0x00)),
         "unreadable download: no overview was read before the trailing data at offset"},
        {"noise", concat({0x76}, noise(200)), "not a vehicle unit download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vutest::Decoded d = vutest::decode(c.in);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.out.asRecord().empty());
        ASSERT_FALSE(d.lines.empty());
        EXPECT_EQ(d.lines.back().rfind("error: ", 0), 0u) << d.log();
        EXPECT_TRUE(containsAll(d.lines.back(), {c.error}));
    }
}

// GoogleTest allows only letters, digits and underscores in these names, and the third parameter
// contains quotes. Names must also be unique: any further parameter would fall into the last
// branch and clash with Gen2v2.
INSTANTIATE_TEST_SUITE_P(Generations, UnitDownloadEnds, ::testing::Values("1", "2", "\"2v2\""),
                         [](const auto& info) {
                             return std::string(info.param) == "1" ? "Gen1" : std::string(info.param) == "2" ? "Gen2" : "Gen2v2";
                         });

}  // namespace
