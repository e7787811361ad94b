// The limits of the law that the analysis checks, in minutes, named as the
// law names them: Regulation (EC) No 561/2006 (driving times, breaks, rest
// periods; AETR alike), Directive 2002/15/EC (working time, night work).
// Besides them, the one threshold of the analysis that several checks share;
// the others (when a stretch without a card is a manoeuvre, how far an entry
// may lie from its period) stay in the file that uses them.
#pragma once

#include <cstdint>

namespace kv::limits {

// Driving time (Articles 6 and 7).
inline constexpr int64_t kDailyDrivingMax = 9 * 60;
inline constexpr int64_t kDailyDrivingExtended = 10 * 60;  // at most twice in a week
inline constexpr int kDailyDrivingExtensionsPerWeek = 2;
inline constexpr int64_t kWeeklyDrivingMax = 56 * 60;
inline constexpr int64_t kFortnightlyDrivingMax = 90 * 60;  // any two consecutive weeks
inline constexpr int64_t kContinuousDrivingMax = 4 * 60 + 30;
inline constexpr int64_t kBreak = 45;           // after the continuous driving time
inline constexpr int64_t kBreakFirstPart = 15;  // a break split in two: 15 min, then 30 min
inline constexpr int64_t kBreakSecondPart = 30;

// Daily rest periods (Article 8).
inline constexpr int64_t kDailyRestRegular = 11 * 60;
inline constexpr int64_t kDailyRestReduced = 9 * 60;
inline constexpr int kDailyRestsReducedMax = 3;  // between two weekly rest periods
inline constexpr int64_t kDailyRestSplitFirstPart = 3 * 60;
inline constexpr int64_t kDailyRestSplitSecondPart = 9 * 60;
inline constexpr int64_t kDailyRestMultiManning = 9 * 60;  // within 30 hours of the previous rest
inline constexpr int kDailyRestWindowHours = 24;
inline constexpr int kDailyRestWindowMultiManningHours = 30;

// Weekly rest periods (Article 8).
inline constexpr int64_t kWeeklyRestRegular = 45 * 60;
inline constexpr int64_t kWeeklyRestReduced = 24 * 60;
inline constexpr int64_t kWeeklyRestDueAfter = 6 * 24 * 60;  // after the end of the previous weekly rest
// A compensation is attached to another rest of at least 9 hours (Article 8(7)).
inline constexpr int64_t kCompensationAttachedRest = 9 * 60;

// Article 12: exceeding the driving time to reach a place for the weekly rest.
inline constexpr int64_t kArticle12Extension = 60;       // before a weekly rest
inline constexpr int64_t kArticle12ExtensionLong = 120;  // before a regular weekly rest
inline constexpr int64_t kArticle12BreakBefore = 30;     // the break before the longer extension

// Working time (Directive 2002/15/EC).
inline constexpr int64_t kWeeklyWorkingMax = 60 * 60;
inline constexpr int64_t kWeeklyWorkingAverageMax = 48 * 60;  // over the reference period
inline constexpr int64_t kNightWorkWorkingMax = 10 * 60;      // in 24 hours with night work
inline constexpr int64_t kWorkingBreakPart = 15;              // shortest part of a break that counts

// The analysis's own: a rest this long ends a working day and a work period,
// and a rest of 7 h up to 9 h may be the first part of a split daily rest.
inline constexpr int64_t kWorkingDayEndRest = 7 * 60;

}  // namespace kv::limits
