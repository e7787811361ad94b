/*
 * Turns a driver activity block, two 2-byte pointers and a ring of day records, into JSON.
 * decodeDriverActivity writes the raw ring and the pointers, then follows the previous-length
 * fields back from the newest record, so days come out newest first. ringDay joins a record split
 * by the ring's end, and decodeDay hands its 16-bit words to putActivityChange. Pointers outside
 * the ring throw CardError, while a broken chain logs a warning and keeps the days already
 * written.
 */
#include "decoder/card_activity.h"

#include <cstring>
#include <string_view>

#include "decoder/card_files.h"
#include "decoder/dd_types.h"
#include "decoder/decode.h"

namespace ddd {

namespace {

constexpr size_t kDayHeader = 12;  // prev length, length, date, presence counter, distance

// Needs the 12 header bytes, or the reader throws. The number of changes follows from size, not
// from the length field: 16 bytes give two, and an odd last byte is left out.
void decodeDay(const uint8_t* rec, size_t size, JsonOut& w, Log& log) {
    ByteReader r(rec, size);
    const int previousLength = r.u16();
    const int length = r.u16();
    const dd::Time date = dd::timeReal(r);
    const std::optional<int64_t> presence = dd::bcdNumber(r, 2, &log);
    const int distance = r.u16();
    w.beginObject();
    w.key("activity_change_info").beginArray();
    while (r.remaining() >= 2) putActivityChange(w, r.u16());
    w.endArray();
    w.field("activity_daily_presence_counter", presence).field("activity_day_distance", distance);
    w.field("activity_previous_record_length", previousLength).field("activity_record_date", date);
    w.field("activity_record_length", length);
    w.endObject();
}

// `n` bytes of the ring from `pos`, continuing at offset 0 past the end.
Bytes ringBytes(const uint8_t* ring, size_t ringSize, size_t pos, size_t n) {
    Bytes b(n);
    // In a 100-byte ring, pos 98 and n 4 read offsets 98, 99, 0 and 1.
    for (size_t i = 0; i < n; ++i) b[i] = ring[(pos + i) % ringSize];
    return b;
}

// The day record of n bytes at pos, where it wraps round the end of the ring too.
void ringDay(const uint8_t* ring, size_t ringSize, size_t pos, size_t n, JsonOut& w, Log& log) {
    if (pos + n <= ringSize) {
        decodeDay(ring + pos, n, w, log);
        return;
    }
    const Bytes b = ringBytes(ring, ringSize, pos, n);
    decodeDay(b.data(), b.size(), w, log);
}

}  // namespace

// The bulk of every output (a change a line of a day), so written as one
// piece of text; the same as
//   {"card_present":..,"driver":..,"minutes":..,"team":..,"work_type":..}
// written member by member.
void putActivityChange(JsonOut& w, uint16_t v) {
    // The longest text is 79 characters, with three times false and four-digit minutes. add does
    // not check for room, so longer member names need a new sum.
    char buf[96];
    size_t n = 0;
    auto add = [&](std::string_view s) {
        std::memcpy(buf + n, s.data(), s.size());
        n += s.size();
    };
    auto flag = [&](bool b) { add(b ? "true" : "false"); };
    add("{\"card_present\":");
    // The card and driver bits are inverted, the team bit is not: 0x1A1C gives card_present true,
    // driver true, minutes 540, team false, work_type 3.
    flag((v & 0x2000) == 0);
    add(",\"driver\":");
    flag((v & 0x8000) == 0);
    add(",\"minutes\":");
    const unsigned minutes = v & 0x7FF;  // at most 2047
    if (minutes >= 1000) buf[n++] = char('0' + minutes / 1000);
    if (minutes >= 100) buf[n++] = char('0' + minutes / 100 % 10);
    if (minutes >= 10) buf[n++] = char('0' + minutes / 10 % 10);
    buf[n++] = char('0' + minutes % 10);
    add(",\"team\":");
    flag((v & 0x4000) != 0);
    add(",\"work_type\":");
    buf[n++] = char('0' + ((v >> 11) & 3));
    buf[n++] = '}';
    w.raw(std::string_view(buf, n));
}

// False exactly where decodeDriverActivity would throw CardError over a pointer. Data too short
// for both pointers passes here, though the reads there throw ReadError.
bool driverActivityPointersInside(const uint8_t* data, size_t size) {
    if (size < 4) return true;
    const size_t ringSize = size - 4;
    const size_t oldest = size_t(data[0]) << 8 | data[1], newest = size_t(data[2]) << 8 | data[3];
    return ringSize == 0 || (oldest < ringSize && newest < ringSize);
}

void decodeDriverActivity(const uint8_t* data, size_t size, size_t fileOffset, JsonOut& w, Log& log) {
    ByteReader r(data, size);
    const uint16_t oldest = r.u16();
    const uint16_t newest = r.u16();
    const size_t ringSize = r.remaining();
    const uint8_t* ring = data + 4;

    w.beginObject();
    w.key("activity_daily_records");
    if (ringSize)
        w.base64(ring, ringSize);
    else
        w.null();
    w.field("activity_pointer_newest_record", int(newest));
    w.field("activity_pointer_oldest_day_record", int(oldest));

    auto at = [&](size_t ptrOffset) { return " (driver activity EF at offset " + std::to_string(fileOffset) +
                                             ", pointer at offset " + std::to_string(fileOffset + 5 + ptrOffset) + ")"; };
    if (ringSize == 0) {
        w.field("decoded_activity_daily_records", nullptr);
        w.endObject();
        return;
    }
    if (oldest >= ringSize)
        throw CardError("activity pointer to the oldest day " + std::to_string(oldest) + " is outside the " +
                        std::to_string(ringSize) + "-byte buffer" + at(0));
    if (newest >= ringSize)
        throw CardError("activity pointer to the newest record " + std::to_string(newest) + " is outside the " +
                        std::to_string(ringSize) + "-byte buffer" + at(2));

    w.key("decoded_activity_daily_records").beginArray();
    size_t days = 0;
    size_t pos = newest;
    size_t expected = 0;  // the previous-length field of the record visited last
    // Corrupt lengths could chain in a circle that misses oldest, so the walk is capped at the
    // 14-byte records (header and one change) that fit, plus one: 140 bytes allow 11.
    const size_t maxDays = ringSize / (kDayHeader + 2) + 1;
    for (size_t n = 0; n < maxDays; ++n) {
        const Bytes head = ringBytes(ring, ringSize, pos, 4);
        const size_t prevLen = size_t(head[0]) << 8 | head[1];
        const size_t len = size_t(head[2]) << 8 | head[3];
        auto here = [&] {
            return " at ring offset " + std::to_string(pos) + " (file offset " + std::to_string(fileOffset + 9 + pos) +
                   ")";
        };
        // A record must be as long as the one visited before it said; the first has no such check,
        // as expected is still 0.
        if (len < kDayHeader || len > ringSize || (expected && len != expected)) {
            log.warn("corrupted activity record: length " + std::to_string(len) + here() + "; " +
                     std::to_string(days) + " days kept");
            break;
        }
        ringDay(ring, ringSize, pos, len, w, log);
        // Past the pointer checks nothing throws: a broken chain only ends
        // the walk, so what is written can go out (the bulk of a card's text).
        w.spillPoint();
        ++days;
        // Tested after the write, so the oldest day is included. A previous length of 0 would step
        // onto the same record again.
        if (pos == oldest || prevLen == 0) break;
        if (prevLen >= ringSize) {
            log.warn("corrupted activity record: previous length " + std::to_string(prevLen) + here() + "; " +
                     std::to_string(days) + " days kept");
            break;
        }
        expected = prevLen;
        // Wraps below offset 0: in a 100-byte ring, 30 back from 10 is 80. prevLen below ringSize
        // keeps pos inside the ring.
        pos = pos >= prevLen ? pos - prevLen : pos + ringSize - prevLen;
    }
    w.endArray();
    w.endObject();
}

}  // namespace ddd
