// Card sessions of a vehicle unit: insertions joined into sessions, their
// work periods on the slot's timeline, and the records of sessions without
// activity.
#include <gtest/gtest.h>

#include "common/instant.h"
#include "engine/analysis/period_records.h"
#include "engine/analysis/vu_sessions.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "timeline_builder.h"
#include "vu_unit_fixture.h"

using namespace kv;

namespace {

using kvtest::kCodriver;
using kvtest::kDriver;

// The unit's work_periods records, read and written as the analysis does.
List sessionRecords(const Record& s) {
    // Runs the session steps without Normalize: the summary is read into the analysis input,
    // vuSessions builds the sessions from it, and unitPeriodRecords turns them into records with
    // the help of the place entries and the insertions. The tests below rely on the records coming
    // newest first.
    return unitPeriodRecords(vuSessions(readAnalysisInput(s)), orList(s.at("places")), orList(s.at("card_iw")));
}

// The default name spares each card() call a holder, and the first test expects to find it in the
// records.
struct Unit : kvtest::VuUnit {
    Unit() { defaultName = "Ivan Petrov"; }
};

// Joins the values under one key with commas, in list order, so a single comparison checks the
// values, their order and the number of records.
std::string column(const List& list, const char* key) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += pyStr(get(list[i], key));
    }
    return out;
}

}  // namespace

// The activity is the same in both cases: 06:00 to 11:00 on Monday and 01:00 to 04:00 on Tuesday,
// 14 hours apart, which makes two work periods either way. Only the insertion count per record
// tells whether the two insertions were joined.
TEST(VuSessions, WithdrawalShorterThanSevenHoursKeepsTheSession) {
    struct Case {
        const char* reinserted;
        const char* starts;
        const char* sessions;
    } cases[] = {
        // 6 h 59 min after the withdrawal: one session of two insertions, two work periods.
        {"Tue 00:59", "2024-03-05T01:00:00Z,2024-03-04T06:00:00Z", "2,2"},
        // 7 h exactly: a second session.
        {"Tue 01:00", "2024-03-05T01:00:00Z,2024-03-04T06:00:00Z", "1,1"},
    };
    for (const auto& c : cases) {
        Unit u;
        u.tl.add("Mon 06:00 work 1:00, drive 4:00, rest 7:00, Tue 01:00 drive 3:00");
        // The first withdrawal is at Mon 18:00, so the seven-hour limit falls on Tue 01:00. Both
        // reinsertions come no later than the drive that starts then, so no activity is cut off.
        u.card("BG1", "Mon 06:00", "Mon 18:00").card("BG1", c.reinserted, "Tue 08:00");
        List out = sessionRecords(u.summary());
        EXPECT_EQ(column(out, "start"), c.starts) << c.reinserted;
        EXPECT_EQ(column(out, "sessions"), c.sessions) << c.reinserted;
        // Tuesday's record comes first: 3 hours are 180 minutes, and Monday's 4 hours are 240.
        EXPECT_EQ(column(out, "drive"), "180,240") << c.reinserted;
        EXPECT_EQ(column(out, "work"), "0,60") << c.reinserted;
        // Both are work-period records tagged with the session's card.
        EXPECT_EQ(column(out, "name"), "Ivan Petrov,Ivan Petrov") << c.reinserted;
        EXPECT_EQ(column(out, "slot"), std::string(kDriver) + "," + kDriver) << c.reinserted;
        EXPECT_EQ(get(out[0], "card", "number"), Value("BG1")) << c.reinserted;
    }
}

// An empty withdrawal stands for a card still in the slot. The end then comes from the timeline:
// 06:00 plus 0:30 of work and 2:00 of driving gives 08:30. An ongoing end is not counted as
// missing, so the begin entry at 06:05 is enough for a complete record.
TEST(VuSessions, LastCardInTheSlotRunsToTheEndOfTheData) {
    Unit u;
    u.tl.add("Mon 06:00 work 0:30, drive 2:00");
    u.card("BG1", "Mon 06:00", "").place("BG1", "Mon 06:05", true);
    List out = sessionRecords(u.summary());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(get(out[0], "end"), Value(u.tl.iso("Mon 08:30")));
    EXPECT_EQ(get(out[0], "begin_state"), Value("ok"));
    EXPECT_EQ(get(out[0], "end_state"), Value("ongoing"));
    EXPECT_EQ(get(out[0], "missing"), Value(false));
}

TEST(VuSessions, UnwithdrawnCardFollowedByAnotherEndsADayAfterItsInsertion) {
    Unit u;
    // BG1's second drive runs from 05:00 to 07:00 on Tuesday. The 24-hour limit falls at 06:00, in
    // the middle of it, which leaves 60 of its 120 minutes.
    u.tl.add("Mon 06:00 drive 2:00, rest 10:00, Tue 05:00 drive 2:00, Tue 10:00 drive 1:00");
    u.card("BG1", "Mon 06:00", "").card("BG2", "Tue 10:00", "");
    List out = sessionRecords(u.summary());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(column(out, "start"), u.tl.iso("Tue 10:00") + "," + u.tl.iso("Tue 05:00") + "," + u.tl.iso("Mon 06:00"));
    // BG2 is the last card in the slot: its period is still going on.
    EXPECT_EQ(get(out[0], "card", "number"), Value("BG2"));
    EXPECT_EQ(get(out[0], "end_state"), Value("ongoing"));
    // BG1's session stops 24 hours after its insertion, cutting its second period.
    EXPECT_EQ(get(out[1], "end"), Value(u.tl.iso("Tue 06:00")));
    EXPECT_EQ(get(out[1], "drive"), Value(60));
    EXPECT_EQ(get(out[1], "end_state"), Value("missing"));
    EXPECT_EQ(get(out[1], "missing"), Value(true));
}

// The slot's timeline holds only rest, so no work period can be formed and the record is built
// from the insertion itself.
TEST(VuSessions, SessionsWithoutActivity) {
    struct Case {
        const char* name;
        const char* withdrawn;
        // Whether a second card enters the same slot a day later; this alone separates the end
        // states nowd and ongoing.
        bool laterCardInSlot;
        // Null when there is no withdrawal. The minutes are then null too, since they need both
        // ends: 06:00 to 08:00 gives 120.
        Value end;
        Value minutes;
        const char* beginState;
        const char* endState;
    } cases[] = {
        {"withdrawn, no entries", "Wed 08:00", false, Value("2024-03-06T08:00:00Z"), Value(120), "missing", "missing"},
        {"no withdrawal, another card later", "", true, Value(), Value(), "missing", "nowd"},
        {"no withdrawal, still inserted", "", false, Value(), Value(), "missing", "ongoing"},
    };
    for (const auto& c : cases) {
        Unit u;
        u.tl.add("Wed 06:00 rest 2:00");
        u.card("BG1", "Wed 06:00", c.withdrawn);
        if (c.laterCardInSlot) u.card("BG2", "Thu 06:00", "Thu 07:00");
        List out = sessionRecords(u.summary());
        ASSERT_GE(out.size(), 1u) << c.name;
        // Records come newest first, so BG1's is the last one even when BG2 adds its own.
        const Value& r = out.back();
        // The absent drive key sets this record apart from that of a work period, which would
        // carry the key even at zero.
        EXPECT_FALSE(r.asRecord().has("drive")) << c.name;
        EXPECT_EQ(get(r, "start"), Value("2024-03-06T06:00:00Z")) << c.name;
        EXPECT_EQ(get(r, "end"), c.end) << c.name;
        EXPECT_EQ(get(r, "minutes"), c.minutes) << c.name;
        EXPECT_EQ(get(r, "begin_state"), Value(c.beginState)) << c.name;
        EXPECT_EQ(get(r, "end_state"), Value(c.endState)) << c.name;
        // The flag follows from the two states; nowd and ongoing do not set it by themselves. In
        // these three cases the begin is missing, so it is true throughout.
        EXPECT_EQ(get(r, "missing"), Value(std::string(c.beginState) == "missing" || std::string(c.endState) == "missing"))
            << c.name;
        EXPECT_EQ(get(r, "sessions"), Value(1)) << c.name;
        // Pins the exact number of keys, so a key added to or dropped from this kind of record
        // shows up here.
        EXPECT_EQ(r.asRecord().size(), 12u) << c.name;
    }
}

// Entries count up to 30 minutes outside the session, which puts the limits at 05:30 and 08:30.
// Each rejected entry breaks one condition: its time, its kind or its card. The third argument of
// place() is true for a begin entry and false for an end entry.
TEST(VuSessions, EntriesAroundASessionWithoutActivity) {
    Unit u;
    u.tl.add("Wed 06:00 rest 2:00");
    u.card("BG1", "Wed 06:00", "Wed 08:00");
    u.place("BG1", "Wed 05:25", true)   // 35 min before the insertion: too early
        .place("BG1", "Wed 05:35", true)  // within 30 min before: the begin entry
        .place("BG1", "Wed 05:50", false)  // an end entry before the insertion does not count
        .place("BG1", "Wed 08:20", false)  // within 30 min after the withdrawal
        .place("BG1", "Wed 08:40", false)  // too late
        .place("BG9", "Wed 07:00", false);  // another card's entry
    List out = sessionRecords(u.summary());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(get(out[0], "begin", "time"), Value(u.tl.iso("Wed 05:35")));
    EXPECT_EQ(get(out[0], "end_entry", "time"), Value(u.tl.iso("Wed 08:20")));
    EXPECT_EQ(get(out[0], "begin_state"), Value("ok"));
    EXPECT_EQ(get(out[0], "end_state"), Value("ok"));
    EXPECT_EQ(get(out[0], "missing"), Value(false));
}

// Both cards are in at the same time, so a mix-up of the slots would put the driver's 180 minutes
// of driving on the co-driver's record.
TEST(VuSessions, CodriverCardUsesTheCodriverTimeline) {
    Unit u;
    u.tl.add("Mon 06:00 drive 3:00");
    u.tl.add("Mon 06:00 avail 1:00, work 2:00", "codriver");
    u.card("BG1", "Mon 05:50", "Mon 09:10").card("BG2", "Mon 05:55", "Mon 09:10", kCodriver);
    List out = sessionRecords(u.summary());
    ASSERT_EQ(out.size(), 2u);
    for (const auto& r : out) {
        // Both periods start at 06:00, so the records are told apart by card number and not by
        // position.
        const bool co = get(r, "card", "number") == Value("BG2");
        EXPECT_EQ(get(r, "slot"), Value(co ? kCodriver : kDriver));
        EXPECT_EQ(get(r, "drive"), Value(co ? 0 : 180));
        EXPECT_EQ(get(r, "work"), Value(co ? 120 : 0));
        EXPECT_EQ(get(r, "avail"), Value(co ? 60 : 0));
    }
}

TEST(VuSessions, CardsAreTellApartByNumberAndUnusableRecordsSkipped) {
    Unit u;
    u.tl.add("Mon 06:00 drive 1:00, rest 8:00, Mon 15:00 drive 1:00");
    // Same holder, two card numbers: two cards, each with its own session.
    u.card("BG1", "Mon 05:55", "Mon 07:10").card("BG1-NEW", "Mon 14:55", "Mon 16:10");
    Record s = u.summary();
    // A reference into s, so the three records added below land in the summary that is analysed.
    List& iw = s["card_iw"].asList();
    // The three fail in different ways: an empty card number, an insertion time that cannot be
    // read, and an entry that is no record. Each must be passed over without disturbing the two
    // usable cards.
    iw.push_back(Value(Record{{"card", Record{{"number", ""}}}, {"inserted", "2024-03-04T06:00:00Z"}, {"slot", kDriver}}));
    iw.push_back(Value(Record{{"card", Record{{"number", "BG3"}}}, {"inserted", "soon"}, {"slot", kDriver}}));
    iw.push_back(Value("not a record"));
    List out = sessionRecords(s);
    EXPECT_EQ(column(out, "start"), u.tl.iso("Mon 15:00") + "," + u.tl.iso("Mon 06:00"));
    EXPECT_EQ(get(out[0], "card", "number"), Value("BG1-NEW"));
    EXPECT_EQ(get(out[1], "card", "number"), Value("BG1"));
}

// Activity alone gives no record, because sessions start from insertions. The empty Record also
// shows that absent places and card_iw keys are accepted.
TEST(VuSessions, NoInsertionsGiveNothing) {
    Unit u;
    u.tl.add("Mon 06:00 drive 1:00");
    EXPECT_TRUE(sessionRecords(u.summary()).empty());
    EXPECT_TRUE(sessionRecords(Record{}).empty());
}
