// Texts joined by appending, for building test inputs. GCC 12 at -O2 and
// above warns wrongly (-Wrestrict, its bug 105329) where a literal or a
// short text is put before a temporary string, as in "[" + f() + "]".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kvtest {

template <class... Parts>
std::string join(const Parts&... parts) {
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

// "[a,b,…]" of JSON texts.
inline std::string jsonList(std::initializer_list<std::string_view> items) {
    std::string out = "[";
    for (std::string_view item : items) {
        if (out.size() > 1) out += ',';
        out.append(item);
    }
    out += ']';
    return out;
}

}  // namespace kvtest
