// The summary's `incomplete` record in words, for the command line: what an
// incomplete download lacks, in Bulgarian (the page says the same in the
// same words, so one dictionary translates both).
#pragma once

#include <string>

#include "common/value.h"

namespace kvhost {

// "файлът е прекъснат преди края си; липсват: дейностите, местата; …", or ""
// when the summary is of a complete download.
std::string incompleteText(const kv::Record& summary);

// Whether the download lacks its activities, so that the analysis had nothing to check.
bool activitiesMissing(const kv::Record& summary);

}  // namespace kvhost
