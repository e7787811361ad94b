// The shared helpers over dynamic values, one header a topic; this header
// includes them all, for the files written before the split. New code
// includes the topic header it uses.
#pragma once

#include "common/instant.h"
#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"
#include "engine/core/ordering.h"
#include "engine/core/section_guard.h"
#include "engine/core/text.h"
#include "engine/core/truth.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
