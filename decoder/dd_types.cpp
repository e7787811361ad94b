#include "decoder/dd_types.h"

#include <cstdio>

#include "decoder/code_pages.h"
#include "decoder/decode.h"

namespace ddd::dd {

// ---- instants and dates ----

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

int bcdDigit(uint8_t nibble) { return nibble <= 9 ? nibble : -1; }

}  // namespace

std::string rfc3339(uint32_t seconds) {
    const int64_t days = int64_t(seconds) / 86400;
    const unsigned rem = unsigned(int64_t(seconds) % 86400);
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02uZ", y, m, d, rem / 3600, rem / 60 % 60,
                  rem % 60);
    return buf;
}

kv::Value timeRealValue(uint32_t seconds) {
    if (seconds == 0 || seconds == 0xFFFFFFFFu) return nullptr;
    return rfc3339(seconds);
}

kv::Value timeReal(ByteReader& r) { return timeRealValue(r.u32()); }

kv::Value datef(ByteReader& r) {
    auto view = r.view(4);
    auto num = [](uint8_t b) {
        int hi = bcdDigit(b >> 4), lo = bcdDigit(b & 0xF);
        return (hi < 0 || lo < 0) ? -1 : hi * 10 + lo;
    };
    int parts[4];
    for (int i = 0; i < 4; ++i) parts[i] = num(uint8_t(view[i]));
    const int year = (parts[0] < 0 || parts[1] < 0) ? 0 : parts[0] * 100 + parts[1];
    kv::Record out;
    out.set("year", year);
    out.set("month", parts[2] < 0 ? 0 : parts[2]);
    out.set("day", parts[3] < 0 ? 0 : parts[3]);
    return out;
}

// ---- numbers ----

kv::Value bcdNumber(ByteReader& r, size_t n, Log* log) {
    auto view = r.view(n);
    std::string digits;
    digits.reserve(2 * n);
    for (char c : view) {
        const uint8_t b = uint8_t(c);
        for (uint8_t nib : {uint8_t(b >> 4), uint8_t(b & 0xF)}) digits.push_back("0123456789abcdef"[nib]);
    }
    if (!digits.empty() && digits.back() == 'f') digits.pop_back();
    int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            if (log) log->warn("BCD value \"" + digits + "\" is not decimal");
            return nullptr;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

kv::Value odometer(ByteReader& r) {
    const uint32_t v = r.u24();
    if (v == 0xFFFFFF) return nullptr;
    return int64_t(v);
}

// ---- text ----

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

bool allFill(std::string_view b) {
    for (char c : b)
        if (uint8_t(c) != 0x00 && uint8_t(c) != 0xFF) return false;
    return true;
}

bool isPad(char c) { return c == ' ' || c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Drop padding: surrounding white space and NULs, and trailing 0xFF fill bytes.
std::string_view trimRaw(std::string_view b) {
    size_t end = b.size();
    while (end > 0 && (isPad(b[end - 1]) || uint8_t(b[end - 1]) == 0xFF)) --end;
    size_t begin = 0;
    while (begin < end && isPad(b[begin])) ++begin;
    return b.substr(begin, end - begin);
}

}  // namespace

std::string decodeCodePage(int id, std::string_view bytes) {
    const CodePage* cp = codePage(id);
    if (!cp) cp = codePage(1);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const uint8_t b = uint8_t(ch);
        if (b < cp->first) {
            appendUtf8(out, char32_t(b));
        } else {
            appendUtf8(out, cp->upper[b - cp->first]);
        }
    }
    return out;
}

std::string codePageText(ByteReader& r, size_t n, Log* log) {
    const uint8_t page = r.u8();
    const std::string_view text = r.view(n - 1);
    if (page == 0xFF || allFill(text)) return "";
    if (page != 0 && !codePage(page) && log) log->warn("unsupported code page " + std::to_string(page));
    return decodeCodePage(page, trimRaw(text));
}

std::string ia5(ByteReader& r, size_t n) {
    const std::string_view text = r.view(n);
    if (allFill(text)) return "";
    // IA5 is 7-bit: a byte outside it is shown as the replacement character.
    std::string out;
    for (char c : trimRaw(text)) appendUtf8(out, uint8_t(c) < 0x80 ? char32_t(uint8_t(c)) : char32_t(0xFFFD));
    return out;
}

// ---- byte strings ----

kv::Value byteList(const uint8_t* p, size_t n) {
    kv::List l;
    l.reserve(n);
    for (size_t i = 0; i < n; ++i) l.emplace_back(int(p[i]));
    return l;
}

kv::Value byteList(ByteReader& r, size_t n) {
    r.need(n);
    const uint8_t* p = r.data() + r.pos();
    r.skip(n);
    return byteList(p, n);
}

std::string base64(const uint8_t* p, size_t n) {
    static const char* tab = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out.push_back(tab[v >> 18]);
        out.push_back(tab[(v >> 12) & 63]);
        out.push_back(tab[(v >> 6) & 63]);
        out.push_back(tab[v & 63]);
    }
    if (i + 1 == n) {
        const uint32_t v = uint32_t(p[i]) << 16;
        out.push_back(tab[v >> 18]);
        out.push_back(tab[(v >> 12) & 63]);
        out += "==";
    } else if (i + 2 == n) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        out.push_back(tab[v >> 18]);
        out.push_back(tab[(v >> 12) & 63]);
        out.push_back(tab[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

kv::Value certificate(const uint8_t* p, size_t n) {
    if (n == 0 || allFill(std::string_view(reinterpret_cast<const char*>(p), n))) return nullptr;
    return base64(p, n);
}

// ---- composite types ----

kv::Value vehicleRegistration(ByteReader& r, Log* log) {
    kv::Record out;
    out.set("vehicle_registration_nation", int(r.u8()));
    out.set("vehicle_registration_number", codePageText(r, 14, log));
    return out;
}

kv::Value fullCardNumber(ByteReader& r) {
    kv::Record out;
    out.set("card_type", int(r.u8()));
    out.set("card_issuing_member_state", int(r.u8()));
    out.set("card_number", ia5(r, 16));
    return out;
}

kv::Value fullCardNumberAndGeneration(ByteReader& r) {
    kv::Record out;
    out.set("full_card_number", fullCardNumber(r));
    out.set("generation", int(r.u8()));
    return out;
}

kv::Value extendedSerialNumber(ByteReader& r, Log* log) {
    kv::Record out;
    out.set("serial_number", int64_t(r.u32()));
    const uint8_t mm = r.u8(), yy = r.u8();
    kv::Record my;
    const bool ok = bcdDigit(mm >> 4) >= 0 && bcdDigit(mm & 0xF) >= 0 && bcdDigit(yy >> 4) >= 0 &&
                    bcdDigit(yy & 0xF) >= 0;
    if (!ok && log) log->warn("could not decode month year of a serial number");
    my.set("month", ok ? (mm >> 4) * 10 + (mm & 0xF) : 0);
    my.set("year", ok ? (yy >> 4) * 10 + (yy & 0xF) : 0);
    out.set("month_year", std::move(my));
    out.set("type", int(r.u8()));
    out.set("manufacturer_code", int(r.u8()));
    return out;
}

double geoDegrees(int32_t raw) {
    const int32_t mag = raw < 0 ? -raw : raw;
    // Tenths of minutes to minutes, then minutes to degrees: two divisions,
    // rounded as the reference decodes round them. The single division
    // t / 600 differs from those in the last bit for 382 of the 108,600
    // valid values.
    const double minutes = double(mag % 1000) / 10.0;
    const double deg = double(mag / 1000) + minutes / 60.0;
    return raw < 0 ? -deg : deg;
}

kv::Value geoCoordinates(ByteReader& r) {
    auto s24 = [](uint32_t v) { return (v & 0x800000) ? int32_t(v) - 0x1000000 : int32_t(v); };
    const uint32_t lat = r.u24(), lon = r.u24();
    kv::Record out;
    if (lat == 0x7FFFFF || lon == 0x7FFFFF) {
        out.set("latitude", 0);
        out.set("longitude", 0);
    } else {
        out.set("latitude", geoDegrees(s24(lat)));
        out.set("longitude", geoDegrees(s24(lon)));
    }
    return out;
}

kv::Value gnssPlaceRecord(ByteReader& r) {
    kv::Record out;
    out.set("time_stamp", timeReal(r));
    out.set("gnss_accuracy", int(r.u8()));
    out.set("geo_coordinates", geoCoordinates(r));
    return out;
}

kv::Value gnssPlaceAuthRecord(ByteReader& r) {
    kv::Record out;
    out.set("time_stamp", timeReal(r));
    out.set("gnss_accuracy", int(r.u8()));
    out.set("geo_coordinates", geoCoordinates(r));
    out.set("authentication_status", int(r.u8()));
    return out;
}

}  // namespace ddd::dd
