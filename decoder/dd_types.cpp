/*
 * Reads fixed-size binary fields through a ByteReader into small values and writes those values as
 * JSON. The readers take bytes in input order and the composite ones call the simpler ones, so a
 * changed width or order shifts all that is read afterwards. Digits or text that cannot be decoded
 * do not stop the reading: they become null, 0 or a substitute character, in some cases with a
 * warning if a log is given. The put() functions that write objects emit their keys in
 * alphabetical order, not in byte order. Nothing is kept between calls except the reader's
 * position.
 */
#include "decoder/dd_types.h"


#include "decoder/code_pages.h"
#include "decoder/decode.h"

namespace ddd::dd {

// ---- instants and dates ----

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01. With years starting in March, the leap day is the last day of a
    // year and needs no special case. Day 0 of 1970 becomes 719468, which gives era 4, year 369 of
    // the era and day 306 of that year: 1 January 1970.
    z += 719468;
    // An era is 400 years or 146097 days. The subtraction makes the division round down for
    // negative days too.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0, and each run of five from there has 153 days. Day 306 gives (5
    // * 306 + 2) / 153 = 10, which is January.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they add one.
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

int bcdDigit(uint8_t nibble) { return nibble <= 9 ? nibble : -1; }

}  // namespace

namespace {

// "YYYY-MM-DDTHH:MM:SSZ" into buf (20 bytes); a TimeReal's year has 4 digits.
void formatTime(uint32_t seconds, char* buf) {
    // 32 bits of seconds end in the year 2106, so four year digits suffice. A rest of 22500
    // seconds gives 22500 / 3600 = 6 hours and 375 % 60 = 15 minutes.
    const int64_t days = int64_t(seconds) / 86400;
    const unsigned rem = unsigned(int64_t(seconds) % 86400);
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    auto two = [](char* p, unsigned v) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
    };
    two(buf, unsigned(y) / 100);
    two(buf + 2, unsigned(y) % 100);
    buf[4] = '-';
    two(buf + 5, m);
    buf[7] = '-';
    two(buf + 8, d);
    buf[10] = 'T';
    two(buf + 11, rem / 3600);
    buf[13] = ':';
    two(buf + 14, rem / 60 % 60);
    buf[16] = ':';
    two(buf + 17, rem % 60);
    buf[19] = 'Z';
}

}  // namespace

std::string rfc3339(uint32_t seconds) {
    char buf[20];
    formatTime(seconds, buf);
    // The buffer has no closing zero, so its length must be given.
    return std::string(buf, sizeof buf);
}

void put(JsonOut& w, Time t) {
    if (t.isNull()) {
        w.null();
        return;
    }
    char buf[20];
    formatTime(t.seconds, buf);
    w.text(std::string_view(buf, sizeof buf));
}

Date datef(ByteReader& r) {
    auto view = r.view(4);
    // Two BCD digits as a number, 0x24 as 24, or -1 if either nibble is above 9.
    auto num = [](uint8_t b) {
        int hi = bcdDigit(b >> 4), lo = bcdDigit(b & 0xF);
        return (hi < 0 || lo < 0) ? -1 : hi * 10 + lo;
    };
    int parts[4];
    for (int i = 0; i < 4; ++i) parts[i] = num(uint8_t(view[i]));
    Date out;
    // One bad half clears the whole year, while month and day fail separately. The bytes 20 24
    // give 20 * 100 + 24 = 2024. Ranges are not checked: a month byte of 0x19 comes out as 19.
    out.year = (parts[0] < 0 || parts[1] < 0) ? 0 : parts[0] * 100 + parts[1];
    out.month = parts[2] < 0 ? 0 : parts[2];
    out.day = parts[3] < 0 ? 0 : parts[3];
    return out;
}

void put(JsonOut& w, const Date& d) {
    w.beginObject();
    w.field("day", d.day).field("month", d.month).field("year", d.year);
    w.endObject();
}

// ---- numbers ----

std::optional<int64_t> bcdNumber(ByteReader& r, size_t n, Log* log) {
    auto view = r.view(n);
    std::string digits;
    digits.reserve(2 * n);
    for (char c : view) {
        const uint8_t b = uint8_t(c);
        // The high nibble comes first. Digits are collected as text so that the warning can show
        // the value.
        for (uint8_t nib : {uint8_t(b >> 4), uint8_t(b & 0xF)}) digits.push_back("0123456789abcdef"[nib]);
    }
    // Drops the filler of an odd digit count: the bytes 12 3F become "123f" and then 123. Just one
    // is dropped, so a field full of FF still yields null.
    if (!digits.empty() && digits.back() == 'f') digits.pop_back();
    int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            if (log) log->warn("BCD value \"" + digits + "\" is not decimal");
            return std::nullopt;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<int64_t> odometer(ByteReader& r) {
    const uint32_t v = r.u24();
    if (v == 0xFFFFFF) return std::nullopt;
    return int64_t(v);
}

// ---- text ----

namespace {

// Appends one code point in one to four bytes. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 |
// 0x29 give C3 A9.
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

// True for an empty view as well, and for a mix of 00 and FF.
bool allFill(std::string_view b) {
    for (char c : b)
        if (uint8_t(c) != 0x00 && uint8_t(c) != 0xFF) return false;
    return true;
}

bool isPad(char c) { return c == ' ' || c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Drop padding: surrounding white space and NULs, and trailing 0xFF fill bytes.
std::string_view trimRaw(std::string_view b) {
    // The end is trimmed first and bounds the second loop, so a view of padding alone comes out
    // empty. 0xFF is dropped only at the end; at the start it counts as text.
    size_t end = b.size();
    while (end > 0 && (isPad(b[end - 1]) || uint8_t(b[end - 1]) == 0xFF)) --end;
    size_t begin = 0;
    while (begin < end && isPad(b[begin])) ++begin;
    return b.substr(begin, end - begin);
}

}  // namespace

std::string decodeCodePage(int id, std::string_view bytes) {
    const CodePage* cp = codePage(id);
    // An unknown page falls back to the table of page 1.
    if (!cp) cp = codePage(1);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const uint8_t b = uint8_t(ch);
        // Bytes below first stand for the code point of the same value; the rest are looked up in
        // upper, which starts at first.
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
    // n counts the page byte, so it must be at least 1. The text is read before the test for page
    // 0xFF, so the reader moves past the field either way.
    const std::string_view text = r.view(n - 1);
    if (page == 0xFF || allFill(text)) return "";
    // Page 0 is decoded by the same rule but is not reported.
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

ByteList byteList(ByteReader& r, size_t n) {
    // Checks the length before the pointer is formed and the position moves. The bytes are not
    // copied, so the input must outlive the result.
    r.need(n);
    const uint8_t* p = r.data() + r.pos();
    r.skip(n);
    return {p, n};
}

void put(JsonOut& w, ByteList b) { w.byteNumbers(b.p, b.n); }

std::string base64(const uint8_t* p, size_t n) {
    std::string out(base64Size(n), '\0');
    base64Into(p, n, out.data());
    return out;
}

std::optional<std::string> certificate(const uint8_t* p, size_t n) {
    // Tested before encoding, because fill bytes would otherwise yield Base64 text that looks like
    // a certificate.
    if (n == 0 || allFill(std::string_view(reinterpret_cast<const char*>(p), n))) return std::nullopt;
    return base64(p, n);
}

// ---- composite types ----

VehicleRegistration vehicleRegistration(ByteReader& r, Log* log) {
    VehicleRegistration v;
    v.nation = r.u8();
    // One page byte and 13 text bytes, which with the nation make up the 15 bytes of the type.
    v.number = codePageText(r, 14, log);
    return v;
}

void put(JsonOut& w, const VehicleRegistration& v) {
    w.beginObject();
    w.field("vehicle_registration_nation", v.nation).field("vehicle_registration_number", v.number);
    w.endObject();
}

FullCardNumber fullCardNumber(ByteReader& r) {
    FullCardNumber c;
    c.type = r.u8();
    c.state = r.u8();
    c.number = ia5(r, 16);
    return c;
}

void put(JsonOut& w, const FullCardNumber& c) {
    w.beginObject();
    w.field("card_issuing_member_state", c.state).field("card_number", c.number).field("card_type", c.type);
    w.endObject();
}

FullCardNumberAndGeneration fullCardNumberAndGeneration(ByteReader& r) {
    FullCardNumberAndGeneration c;
    c.card = fullCardNumber(r);
    c.generation = r.u8();
    return c;
}

void put(JsonOut& w, const FullCardNumberAndGeneration& c) {
    w.beginObject();
    w.field("full_card_number", c.card).field("generation", c.generation);
    w.endObject();
}

ExtendedSerialNumber extendedSerialNumber(ByteReader& r, Log* log) {
    ExtendedSerialNumber s;
    s.serial = int64_t(r.u32());
    // Declarators are evaluated left to right, so the month is read first; as arguments of one
    // call, the two reads could swap.
    const uint8_t mm = r.u8(), yy = r.u8();
    const bool ok = bcdDigit(mm >> 4) >= 0 && bcdDigit(mm & 0xF) >= 0 && bcdDigit(yy >> 4) >= 0 &&
                    bcdDigit(yy & 0xF) >= 0;
    if (!ok && log) log->warn("could not decode month year of a serial number");
    // One bad digit clears both month and year, yet the reads below go on, so the next field
    // starts at the right byte. The year keeps two digits: 0x23 gives 23.
    s.month = ok ? (mm >> 4) * 10 + (mm & 0xF) : 0;
    s.year = ok ? (yy >> 4) * 10 + (yy & 0xF) : 0;
    s.type = r.u8();
    s.manufacturer = r.u8();
    return s;
}

void put(JsonOut& w, const ExtendedSerialNumber& s) {
    w.beginObject();
    w.field("manufacturer_code", s.manufacturer);
    w.key("month_year").beginObject();
    w.field("month", s.month).field("year", s.year);
    w.endObject();
    w.field("serial_number", s.serial).field("type", s.type);
    w.endObject();
}

double geoDegrees(int32_t raw) {
    // The sign is taken off here and put back at the end. A raw 48123 means 48 degrees and 12.3
    // minutes: 48 + 12.3 / 60 = 48.205.
    const int32_t mag = raw < 0 ? -raw : raw;
    // Tenths of minutes to minutes, then minutes to degrees: two divisions,
    // rounded as the reference decodes round them. The single division
    // t / 600 differs from those in the last bit for 382 of the 108,600
    // valid values.
    const double minutes = double(mag % 1000) / 10.0;
    const double deg = double(mag / 1000) + minutes / 60.0;
    return raw < 0 ? -deg : deg;
}

GeoCoordinates geoCoordinates(ByteReader& r) {
    // Extends the sign of a 24-bit value: 0xFFFFFF becomes 16777215 - 16777216 = -1.
    auto s24 = [](uint32_t v) { return (v & 0x800000) ? int32_t(v) - 0x1000000 : int32_t(v); };
    const uint32_t lat = r.u24(), lon = r.u24();
    GeoCoordinates g;
    // 0x7FFFFF marks an unknown coordinate. If either one is unknown, both stay 0, so no
    // half-known position is given out.
    if (lat != 0x7FFFFF && lon != 0x7FFFFF) {
        g.latitude = geoDegrees(s24(lat));
        g.longitude = geoDegrees(s24(lon));
    }
    return g;
}

void put(JsonOut& w, const GeoCoordinates& g) {
    w.beginObject();
    w.field("latitude", g.latitude).field("longitude", g.longitude);
    w.endObject();
}

GnssPlaceRecord gnssPlaceRecord(ByteReader& r) {
    GnssPlaceRecord g;
    g.time = timeReal(r);
    g.accuracy = r.u8();
    g.geo = geoCoordinates(r);
    return g;
}

GnssPlaceRecord gnssPlaceAuthRecord(ByteReader& r) {
    // The authentication byte follows the plain record, so that must be read first.
    GnssPlaceRecord g = gnssPlaceRecord(r);
    g.authentication = r.u8();
    return g;
}

void put(JsonOut& w, const GnssPlaceRecord& g) {
    w.beginObject();
    // The key appears only if the value was read; a plain record leaves it out rather than writing
    // null.
    if (g.authentication) w.field("authentication_status", *g.authentication);
    w.field("geo_coordinates", g.geo).field("gnss_accuracy", g.accuracy).field("time_stamp", g.time);
    w.endObject();
}

}  // namespace ddd::dd
