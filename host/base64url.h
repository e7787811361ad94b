// URL-safe Base64 without padding (RFC 4648, section 5).
#pragma once

#include <string>
#include <string_view>

namespace kvhost {

// False on a character outside the alphabet, on padding and on a length that
// no encoding can have; out is untouched then.
bool decodeBase64Url(std::string_view in, std::string& out);
std::string encodeBase64Url(std::string_view in);

}  // namespace kvhost
