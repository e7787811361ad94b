// The closed vocabularies of the summary as enums, each value with the one
// text the JSON carries for it: activities, card slots, report row statuses,
// violation severities, the states of a work period's ends, rest kinds and
// rule keys. Code switches over the values; the texts appear only here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A recorded activity. Other stands for any text that is none of the four;
// where it matters, the text itself is kept beside the value.
enum class Activity : uint8_t { Rest, Avail, Work, Drive, Other };
// "rest", "avail", "work", "drive"; "" for Other.
std::string_view toText(Activity a);
Activity activityOf(std::string_view text);

// A card slot of the vehicle unit: "driver", "codriver".
enum class Slot : uint8_t { Driver, Codriver };
std::string_view toText(Slot s);
std::optional<Slot> slotOf(std::string_view text);

// A report row's status: "ok", "warn", "bad", "info".
enum class Status : uint8_t { Ok, Warn, Bad, Info };
std::string_view toText(Status s);
std::optional<Status> statusOf(std::string_view text);

// A violation's severity: "bad" (counted and fined), "warn" (shown only).
enum class Severity : uint8_t { Bad, Warn };
std::string_view toText(Severity s);
std::optional<Severity> severityOf(std::string_view text);

// How a work period's or card session's begin or end was entered (the
// "begin_state" and "end_state" keys): "ok" (a country entry was found),
// "missing", "overwritten" (the entries of that time are no longer on the
// card), "unknown" (it lies before the data), "ongoing" (after it), "nowd"
// (the card session has no withdrawal).
enum class PeriodState : uint8_t { Ok, Missing, Overwritten, Unknown, Ongoing, NoWithdrawal };
std::string_view toText(PeriodState s);
std::optional<PeriodState> periodStateOf(std::string_view text);

// The kind of a row of the rest report (its "kind" text, shown as it is).
enum class RestKind : uint8_t {
    AtDataStart,            // begun before the downloaded period
    WeeklyRegular,          // 45 h or more
    WeeklyReduced,          // 24 h to 45 h
    DailyCrew,              // multi-manning, 9 h within 30 h
    DailyRegular,           // 11 h
    DailySplit,             // 3 h + 9 h
    DailyReducedOverLimit,  // reduced once the three allowed are used
    DailyReduced,           // the n-th of three reduced rests
    SplitFirstPart,         // 3 h, a later long rest completes it
    DailyOngoing,           // still running at the download
    SplitSecondPartShort,   // second part under 9 h
    ShortNoReduced,         // under 11 h with no reduced rest left
    Short,                  // under 9 h
};
// reducedCount numbers a DailyReduced rest; the other kinds ignore it.
std::string toText(RestKind k, int reducedCount = 0);

// The key of a rule of the infringement catalogue (the "rule" key of a
// violation), such as "daily_drive_noext".
enum class RuleId : uint8_t {
    DailyDriveNoext,
    DailyDriveExt,
    WeeklyDrive,
    FortnightDrive,
    ContinuousDrive,
    DailyRestRegular,
    DailyRestReduced,
    DailyRestSplit,
    DailyRestCrew,
    WeeklyRestReduced,
    WeeklyRestRegular,
    SixDays,
    WeeklyComp,
    TwoReducedWeekly,
    WorkWeek60,
    WorkBreaks,
    WorkAvg48,
    NightWork,
    DriveWithoutCard,
    ManualEntryMissing,
    MissingCountry,
};
inline constexpr int kRuleCount = int(RuleId::MissingCountry) + 1;
std::string_view toText(RuleId r);
std::optional<RuleId> ruleOf(std::string_view key);

}  // namespace kv
