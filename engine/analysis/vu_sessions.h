// The card sessions of a vehicle unit: each card's insertions joined into
// sessions (a new session after a withdrawal of 7 hours or more), each
// session's activities cut into work periods with their country entries, and
// a session without driving, work or availability described by a record of
// its own.
#pragma once

#include "common/value.h"

namespace kv {

// Work-period records (with name, card, slot and sessions added) and
// session records (start, end, minutes, begin, end_entry, begin_state,
// end_state, missing, name, card, slot, sessions), mixed, newest start
// first. Reads the summary's card_iw, places and days; writes nothing.
List vuSessions(const Record& summary);

}  // namespace kv
