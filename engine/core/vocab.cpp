/*
 * Maps each enum value to its fixed text and back. Only the direction from value to text is
 * written out; reading a text tries the values in order and compares their texts, so the two
 * directions cannot drift apart. This relies on enumerators numbered from 0 without gaps and on
 * each reader naming the last one. Rest kinds are only written, never read back.
 */
#include "vocab.h"

namespace kv {

namespace {

// The value whose text is text, by trying each value from first to last.
template <class E>
std::optional<E> parse(std::string_view text, E last) {
    // Both ends are included, so an enumerator added after last is not found until the caller
    // passes the new one. A value without a case in toText would have the text "" and match an
    // empty input.
    for (int i = 0; i <= int(last); ++i)
        if (toText(E(i)) == text) return E(i);
    return std::nullopt;
}

}  // namespace

std::string_view toText(Activity a) {
    switch (a) {
        case Activity::Rest: return "rest";
        case Activity::Avail: return "avail";
        case Activity::Work: return "work";
        case Activity::Drive: return "drive";
        case Activity::Other: break;
    }
    // Reached by Other, and by a number that is no enumerator.
    return "";
}

Activity activityOf(std::string_view text) {
    if (text.empty()) return Activity::Other;
    // The search ends at Drive, so Other is the result of finding no match and never a match
    // itself.
    return parse(text, Activity::Drive).value_or(Activity::Other);
}

// A value other than Codriver reads as "driver"; a third slot would need its own branch here.
std::string_view toText(Slot s) { return s == Slot::Codriver ? "codriver" : "driver"; }

std::optional<Slot> slotOf(std::string_view text) { return parse(text, Slot::Codriver); }

std::string_view toText(Status s) {
    switch (s) {
        case Status::Ok: return "ok";
        case Status::Warn: return "warn";
        case Status::Bad: return "bad";
        case Status::Info: return "info";
    }
    return "";
}

// "ok" is also a PeriodState text, and "warn" and "bad" are also Severity texts, so the reader has
// to be chosen by the field the text came from.
std::optional<Status> statusOf(std::string_view text) { return parse(text, Status::Info); }

// As with Slot, a value other than Warn falls to the second text, "bad".
std::string_view toText(Severity s) { return s == Severity::Warn ? "warn" : "bad"; }

std::optional<Severity> severityOf(std::string_view text) { return parse(text, Severity::Warn); }

std::string_view toText(PeriodState s) {
    switch (s) {
        case PeriodState::Ok: return "ok";
        case PeriodState::Missing: return "missing";
        case PeriodState::Overwritten: return "overwritten";
        case PeriodState::Unknown: return "unknown";
        case PeriodState::Ongoing: return "ongoing";
        // This text differs from the enumerator's name. Renaming the enumerator is harmless, but
        // changing the text stops periodStateOf from recognising data already written.
        case PeriodState::NoWithdrawal: return "nowd";
    }
    return "";
}

std::optional<PeriodState> periodStateOf(std::string_view text) { return parse(text, PeriodState::NoWithdrawal); }

// Returns an owned string, unlike the other overloads, because one text is built around a number;
// a view of it would dangle.
std::string toText(RestKind k, int reducedCount) {
    switch (k) {
        case RestKind::AtDataStart: return "Почивка в началото на данните";
        case RestKind::WeeklyRegular: return "Седмична почивка — нормална";
        case RestKind::WeeklyReduced: return "Седмична почивка — намалена";
        case RestKind::DailyCrew: return "Дневна почивка при екипаж (9 ч за 30 ч)";
        case RestKind::DailyRegular: return "Дневна почивка — нормална";
        case RestKind::DailySplit: return "Разделена дневна почивка (3 ч + 9 ч)";
        case RestKind::DailyReducedOverLimit: return "Дневна почивка — намалена (над позволените 3)";
        case RestKind::DailyReduced:
            // The count is inserted without a range check: 2 gives "2-ва", and the default 0 would
            // show "0-ва", so the caller has to pass it for this kind.
            return "Дневна почивка — намалена (" + std::to_string(reducedCount) + "-ва от макс. 3)";
        case RestKind::SplitFirstPart: return "Разделена почивка — част 1 (мин. 3 ч)";
        case RestKind::DailyOngoing: return "Дневна почивка (тече)";
        case RestKind::SplitSecondPartShort: return "Разделена дневна почивка — втора част";
        case RestKind::ShortNoReduced: return "Недостатъчна дневна почивка (без право на намалена)";
        case RestKind::Short: return "Недостатъчна дневна почивка";
    }
    return "";
}

std::string_view toText(RuleId r) {
    // There is no default branch, so compilers can warn when a new rule has no case.
    switch (r) {
        case RuleId::DailyDriveNoext: return "daily_drive_noext";
        case RuleId::DailyDriveExt: return "daily_drive_ext";
        case RuleId::WeeklyDrive: return "weekly_drive";
        case RuleId::FortnightDrive: return "fortnight_drive";
        case RuleId::ContinuousDrive: return "continuous_drive";
        case RuleId::DailyRestRegular: return "daily_rest_regular";
        case RuleId::DailyRestReduced: return "daily_rest_reduced";
        case RuleId::DailyRestSplit: return "daily_rest_split";
        case RuleId::DailyRestCrew: return "daily_rest_crew";
        case RuleId::WeeklyRestReduced: return "weekly_rest_reduced";
        case RuleId::WeeklyRestRegular: return "weekly_rest_regular";
        case RuleId::SixDays: return "six_days";
        case RuleId::WeeklyComp: return "weekly_comp";
        case RuleId::TwoReducedWeekly: return "two_reduced_weekly";
        case RuleId::WorkWeek60: return "work_week_60";
        case RuleId::WorkBreaks: return "work_breaks";
        case RuleId::WorkAvg48: return "work_avg_48";
        case RuleId::NightWork: return "night_work";
        case RuleId::DriveWithoutCard: return "drive_without_card";
        case RuleId::ManualEntryMissing: return "manual_entry_missing";
        case RuleId::MissingCountry: return "missing_country";
    }
    return "";
}

// MissingCountry has to stay the last enumerator, as kRuleCount rests on it too; a rule placed
// before it is found without a change here. "six_days" matches at i = 11, the twelfth comparison,
// and an unknown key gives nullopt after all 21.
std::optional<RuleId> ruleOf(std::string_view key) { return parse(key, RuleId::MissingCountry); }

}  // namespace kv
