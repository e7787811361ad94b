/*
 * Holds the program's version text as one constant fixed at compile time.
 */
#pragma once

namespace kvhost {
inline constexpr const char* kVersion = "1.3.2";
}
