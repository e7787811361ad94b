// The brief of a summary (one download or a merged history of one card or
// vehicle): what a row of the company table shows and nothing more, so that
// the page holds thousands of them. Its counts and fines are those of the
// command-line report (batch_report.h).
#pragma once

#include "common/value.h"

namespace kvhost {

kv::Record briefOf(const kv::Record& summary);

}  // namespace kvhost
