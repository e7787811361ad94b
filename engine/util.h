// The shared helpers over dynamic values, one header a topic; this header
// includes them all, for the files written before the split. New code
// includes the topic header it uses.
#pragma once

#include "field_decoders.h"
#include "instant.h"
#include "numbers.h"
#include "ordering.h"
#include "section_guard.h"
#include "text.h"
#include "truth.h"
#include "value_path.h"
#include "value_views.h"
