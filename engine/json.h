// JSON reading and writing: in common/, shared with the decoder and the host.
// This header keeps the engine's own includes as they were.
#pragma once

#include "common/json.h"
