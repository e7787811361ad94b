#include "decoder/card_activity.h"

#include "decoder/card_files.h"
#include "decoder/dd_types.h"
#include "decoder/decode.h"

namespace ddd {

namespace {

constexpr size_t kDayHeader = 12;  // prev length, length, date, presence counter, distance

kv::Value decodeDay(const Bytes& rec, Log& log) {
    ByteReader r(rec);
    kv::Record day;
    day.set("activity_previous_record_length", int(r.u16()));
    day.set("activity_record_length", int(r.u16()));
    day.set("activity_record_date", dd::timeReal(r));
    day.set("activity_daily_presence_counter", dd::bcdNumber(r, 2, &log));
    day.set("activity_day_distance", int(r.u16()));
    kv::List changes;
    changes.reserve(r.remaining() / 2);
    while (r.remaining() >= 2) changes.push_back(activityChange(r.u16()));
    day.set("activity_change_info", std::move(changes));
    return day;
}

// `n` bytes of the ring from `pos`, continuing at offset 0 past the end.
Bytes ringBytes(const uint8_t* ring, size_t ringSize, size_t pos, size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = ring[(pos + i) % ringSize];
    return b;
}

}  // namespace

kv::Value activityChange(uint16_t w) {
    kv::Record c;
    c.set("driver", (w & 0x8000) == 0);
    c.set("team", (w & 0x4000) != 0);
    c.set("card_present", (w & 0x2000) == 0);
    c.set("work_type", int((w >> 11) & 3));
    c.set("minutes", int(w & 0x7FF));
    return c;
}

kv::Record decodeDriverActivity(const uint8_t* data, size_t size, size_t fileOffset, Log& log) {
    ByteReader r(data, size);
    const uint16_t oldest = r.u16();
    const uint16_t newest = r.u16();
    const size_t ringSize = r.remaining();
    const uint8_t* ring = data + 4;

    kv::Record out;
    out.set("activity_pointer_oldest_day_record", int(oldest));
    out.set("activity_pointer_newest_record", int(newest));
    out.set("activity_daily_records", ringSize ? kv::Value(dd::base64(ring, ringSize)) : kv::Value());

    auto at = [&](size_t ptrOffset) { return " (driver activity EF at offset " + std::to_string(fileOffset) +
                                             ", pointer at offset " + std::to_string(fileOffset + 5 + ptrOffset) + ")"; };
    if (ringSize == 0) {
        out.set("decoded_activity_daily_records", nullptr);
        return out;
    }
    if (oldest >= ringSize)
        throw CardError("activity pointer to the oldest day " + std::to_string(oldest) + " is outside the " +
                        std::to_string(ringSize) + "-byte buffer" + at(0));
    if (newest >= ringSize)
        throw CardError("activity pointer to the newest record " + std::to_string(newest) + " is outside the " +
                        std::to_string(ringSize) + "-byte buffer" + at(2));

    kv::List days;
    size_t pos = newest;
    size_t expected = 0;  // the previous-length field of the record visited last
    const size_t maxDays = ringSize / (kDayHeader + 2) + 1;
    for (size_t n = 0; n < maxDays; ++n) {
        const Bytes head = ringBytes(ring, ringSize, pos, 4);
        const size_t prevLen = size_t(head[0]) << 8 | head[1];
        const size_t len = size_t(head[2]) << 8 | head[3];
        const std::string here = " at ring offset " + std::to_string(pos) + " (file offset " +
                                 std::to_string(fileOffset + 9 + pos) + ")";
        if (len < kDayHeader || len > ringSize || (expected && len != expected)) {
            log.warn("corrupted activity record: length " + std::to_string(len) + here + "; " +
                     std::to_string(days.size()) + " days kept");
            break;
        }
        days.push_back(decodeDay(ringBytes(ring, ringSize, pos, len), log));
        if (pos == oldest || prevLen == 0) break;
        if (prevLen >= ringSize) {
            log.warn("corrupted activity record: previous length " + std::to_string(prevLen) + here + "; " +
                     std::to_string(days.size()) + " days kept");
            break;
        }
        expected = prevLen;
        pos = pos >= prevLen ? pos - prevLen : pos + ringSize - prevLen;
    }
    out.set("decoded_activity_daily_records", std::move(days));
    return out;
}

}  // namespace ddd
