#include "decoder/vu_download.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>

#include "decoder/dd_types.h"
#include "decoder/decode.h"
#include "decoder/signatures.h"
#include "decoder/trailing_data.h"
#include "decoder/vu_gen1.h"
#include "decoder/vu_gen2.h"
#include "decoder/vu_plausible.h"

namespace ddd {

namespace vu {

std::string hex2(unsigned v) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[(v >> 4) & 0xF], digits[v & 0xF]};
}

bool isKnownTrep(uint8_t trep) { return *trepKey(trep) != '\0'; }

const char* trepKey(uint8_t trep) {
    switch (trep) {
        case kInterfaceVersion: return "vu_download_interface_version";
        case kOverview1: return "vu_overview_1";
        case kActivities1: return "vu_activities_1";
        case kEventsFaults1: return "vu_events_and_faults_1";
        case kDetailedSpeed1: return "vu_detailed_speed_1";
        case kTechnical1: return "vu_technical_data_1";
        case kOverview2: return "vu_overview_2";
        case kActivities2: return "vu_activities_2";
        case kEventsFaults2: return "vu_events_and_faults_2";
        case kDetailedSpeed2: return "vu_detailed_speed_2";
        case kTechnical2: return "vu_technical_data_2";
        case kOverview2v2: return "vu_overview_2_v2";
        case kActivities2v2: return "vu_activities_2_v2";
        case kEventsFaults2v2: return "vu_events_and_faults_2_v2";
        case kTechnical2v2: return "vu_technical_data_2_v2";
        default: return "";
    }
}

bool isListTrep(uint8_t trep) {
    return trep != kInterfaceVersion && trep != kOverview1 && trep != kOverview2 && trep != kOverview2v2;
}

namespace {

// The outcome of reading one transfer; its log lines are kept apart until
// the transfer is known to be sound.
struct Attempt {
    bool ok = false;
    bool truncated = false;  // ran out of bytes
    std::string error;
    size_t reached = 0;  // where the reading stopped
    JsonOut value;
    Transfer t;
    Log log{false};
};

void interfaceVersion(ByteReader& r, JsonOut& w, Transfer& t) {
    t.signedBegin = r.pos();
    w.beginObject();
    w.field("download_interface_version", dd::byteList(r, 2));
    w.endObject();
    t.signedEnd = t.signatureBegin = t.signatureEnd = r.pos();
}

// Reads the transfer at pos, unless its outline already shows values that
// no unit writes.
void readTransfer(const Bytes& in, size_t pos, Attempt& a, const Outline& outline) {
    ByteReader r(in);
    a.t.offset = pos;
    a.t.trep = in[pos + 1];
    a.reached = pos;
    if (outline.implausible) {
        a.error = "not a transfer: " + implausibility(outline);
        return;
    }
    try {
        r.seek(pos + 2);
        const uint8_t trep = a.t.trep;
        if (trep == kInterfaceVersion)
            interfaceVersion(r, a.value, a.t);
        else if (trep < 0x20)
            readGen1Transfer(trep, r, a.value, a.log, a.t);
        else
            readGen2Transfer(trep, r, a.value, a.log, a.t);
        a.t.end = r.pos();
        a.ok = true;
    } catch (const ReadError& e) {
        a.truncated = true;
        a.error = e.what();
    } catch (const std::exception& e) {
        a.error = e.what();
    }
    a.reached = r.pos();
}

bool isTransferStart(const Bytes& in, size_t pos) {
    return pos + 1 < in.size() && in[pos] == 0x76 && in[pos + 1] != kCardDownload && isKnownTrep(in[pos + 1]);
}

// The search for the next transfer does a bounded amount of work per byte
// of input: each candidate is first outlined (a few reads; record arrays
// walked count against a budget of the input's size), and only one whose
// outline fits, is plausible and ends at the end of the input or at another
// 0x76 is read in full (those reads count against a budget of a few times
// the input's size). A search that spends its budget finds nothing more.
class TransferSearch {
public:
    explicit TransferSearch(const Bytes& in)
        : in_(in), steps_(in.size() / 4 + 4096), reads_(4 * in.size() + (size_t(1) << 20)) {}

    // The next place at or after from where a transfer reads soundly and
    // ends at the end of the input or at another 0x76. The interface version
    // (two bytes, no signature) only ever opens a download; elsewhere "76 00"
    // is far more likely a chance pair of bytes, so it is not looked for.
    std::optional<size_t> next(size_t from, Attempt& found) {
        for (size_t p = from; p + 1 < in_.size() && !spent(); ++p) {
            if (!isTransferStart(in_, p) || in_[p + 1] == kInterfaceVersion) continue;
            const Outline o = outlineTransfer(in_, p, steps_);
            steps_ -= std::min(steps_, o.steps);
            if (!o.fits || o.implausible || (o.end != in_.size() && in_[o.end] != 0x76)) continue;
            Attempt a;
            readTransfer(in_, p, a, o);
            reads_ -= std::min(reads_, o.end - p);
            if (a.ok && a.t.end == o.end) {
                found.ok = true;
                found.value = std::move(a.value);
                found.t = a.t;
                found.log = std::move(a.log);
                return p;
            }
        }
        return std::nullopt;
    }
    bool spent() const { return steps_ == 0 || reads_ == 0; }

    // Reads the transfer at pos where the download's reading expects one.
    // One whose outline runs past the end of the input is not read at all
    // (reading it would only find the same end, after decoding all of it);
    // a read that fails counts against the budget.
    void readAt(size_t pos, Attempt& a) {
        const Outline o = outlineTransfer(in_, pos);
        if (!o.fits && !o.implausible) {
            a.t.offset = pos;
            a.t.trep = in_[pos + 1];
            a.truncated = true;
            a.error = shortfall(o, a.t.trep);
            return;
        }
        readTransfer(in_, pos, a, o);
        if (!a.ok) reads_ -= std::min(reads_, a.reached - pos);
    }

private:
    const Bytes& in_;
    size_t steps_;  // record arrays the outlines may still walk
    size_t reads_;  // bytes the full reads may still cover
};

// Copies the warnings of a sound transfer into the download's log.
void replay(const Log& from, Log& to) {
    for (const std::string& line : from.lines()) {
        std::string_view l(line);
        if (l.rfind("warn: ", 0) == 0)
            to.warn(std::string(l.substr(6)));
        else if (l.rfind("info: ", 0) == 0)
            to.info(std::string(l.substr(6)));
        else if (l.rfind("error: ", 0) == 0)
            to.warn(std::string(l.substr(7)));
    }
}

std::string where(const Transfer& t) {
    return "transfer 0x" + hex2(t.trep) + " at offset " + std::to_string(t.offset);
}

const char* transferKind(uint8_t trep) {
    switch (trep & 0x0F) {
        case 0x00: return "interface version";
        case 0x01: return "overview";
        case 0x02: return "activities";
        case 0x03: return "events and faults";
        case 0x04: return "detailed speed";
        case 0x05: return "technical data";
        default: return "";
    }
}

// The day an activities transfer holds, as far as its first bytes show it:
// a first-generation day opens with its date, a later one with the array of
// the date of the day downloaded. "" when the bytes are not there.
std::string dayOf(const Bytes& in, const Transfer& t) {
    if ((t.trep & 0x0F) != 0x02) return "";
    size_t at = t.offset + 2;
    if (t.trep != kActivities1) {
        if (at + 5 > in.size() || in[at] != 0x06 || in[at + 1] != 0x00 || in[at + 2] != 0x04 ||
            (in[at + 3] == 0 && in[at + 4] == 0))
            return "";
        at += 5;
    }
    if (at + 4 > in.size()) return "";
    ByteReader r(in.data() + at, 4);
    const dd::Time date = dd::timeReal(r);
    return date.isNull() ? "" : dd::rfc3339(date.seconds).substr(0, 10);
}

// "transfer 0x32 (activities, day 2024-10-12) at offset 18000".
std::string describe(const Bytes& in, const Transfer& t) {
    std::string what = transferKind(t.trep);
    const std::string day = dayOf(in, t);
    if (!day.empty()) what += ", day " + day;
    return "transfer 0x" + hex2(t.trep) + (what.empty() ? "" : " (" + what + ")") + " at offset " +
           std::to_string(t.offset);
}

// The sound transfers in file order, each as its JSON text and where its
// "verified" flag lies in it.
class Collector {
public:
    explicit Collector(Log& log) : log_(log) {}

    void add(Attempt& a) {
        replay(a.log, log_);
        const char* key = trepKey(a.t.trep);
        if (!isListTrep(a.t.trep)) {
            if (has(key)) {
                log_.warn("second " + std::string(key) + " (" + where(a.t) + ") ignored");
                return;
            }
            singles_.push_back(key);
        }
        ReadTransfer& t = read_.emplace_back();
        t.t = a.t;
        t.flag = a.value.flagOffset();
        t.json = a.value.take();
    }
    size_t sound() const { return read_.size(); }
    bool hasOverview() const { return has(trepKey(kOverview1)) || has(trepKey(kOverview2)) || has(trepKey(kOverview2v2)); }
    std::vector<ReadTransfer> take() { return std::move(read_); }

private:
    bool has(const char* key) const { return std::find(singles_.begin(), singles_.end(), std::string_view(key)) != singles_.end(); }

    Log& log_;
    std::vector<std::string_view> singles_;  // keys of the transfers that come once
    std::vector<ReadTransfer> read_;
};

// The first bytes decide whether this is a unit download at all.
bool checkStart(const Bytes& in, Log& log) {
    if (in.empty()) {
        log.error("not a vehicle unit download: the input is empty");
        return false;
    }
    if (in[0] != 0x76) {
        log.error("not a vehicle unit download: expected 0x76 at offset 0, found 0x" + hex2(in[0]));
        return false;
    }
    if (in.size() < 2) {
        log.error("truncated download: transfer type missing at offset 1");
        return false;
    }
    if (in[1] == kCardDownload) {
        log.error("not a vehicle unit download: 0x76 0x06 at offset 0 introduces a card download");
        return false;
    }
    if (!isKnownTrep(in[1])) {
        log.error("not a vehicle unit download: unknown transfer type 0x" + hex2(in[1]) + " at offset 1");
        return false;
    }
    return true;
}

}  // namespace

bool readVuTransfers(const Bytes& in, std::vector<ReadTransfer>& out, std::vector<LeftOut>& lost, Log& log) {
    if (!checkStart(in, log)) return false;
    Collector collect(log);
    TransferSearch search(in);
    bool ended = false;  // cut short, or followed by trailing data
    std::string cutShort;  // the transfer the end of the file cut short
    size_t pos = 0;
    while (pos < in.size()) {
        if (isTransferStart(in, pos)) {
            Attempt a;
            search.readAt(pos, a);
            if (a.ok) {
                pos = a.t.end;
                collect.add(a);
                continue;
            }
            Attempt next;
            if (auto p = search.next(pos + 1, next)) {
                log.warn(where(a.t) + " left out: " + a.error);
                lost.push_back(LeftOut{trepKey(a.t.trep), dayOf(in, a.t), a.t.offset, "damaged"});
                pos = *p;
                collect.add(next);
                pos = next.t.end;
                continue;
            }
            if (collect.sound() == 0) {
                log.error(std::string(a.truncated ? "truncated" : "unreadable") + " download: " + where(a.t) + ": " +
                          a.error);
                return false;
            }
            ended = true;
            if (a.truncated) {
                cutShort = describe(in, a.t);
                lost.push_back(LeftOut{trepKey(a.t.trep), dayOf(in, a.t), a.t.offset, "cut short"});
                log.warn("download incomplete: " + cutShort + " is cut short by the end of the file (" + a.error +
                         "), left out");
            } else {
                log.warn(trailingDataWarning(in, pos, "they do not start a readable transfer (" + where(a.t) +
                                                          ": " + a.error + ")"));
            }
            break;
        }
        Attempt next;
        if (auto p = search.next(pos, next)) {
            log.warn(std::to_string(*p - pos) + " unreadable bytes at offset " + std::to_string(pos) + " skipped");
            collect.add(next);
            pos = next.t.end;
            continue;
        }
        log.warn(trailingDataWarning(in, pos, "they do not start a transfer"));
        ended = true;
        break;
    }
    if (search.spent())
        log.warn("the search for a readable transfer stopped at its work limit; the rest of the file is not read");
    if (collect.sound() == 0) {
        log.error("not a vehicle unit download: no readable transfer");
        return false;
    }
    // What is left of a cut or padded download is only worth showing with
    // the overview that says which vehicle it is.
    if (ended && !collect.hasOverview()) {
        log.error(cutShort.empty()
                      ? "unreadable download: no overview was read before the trailing data at offset " +
                            std::to_string(pos)
                      : "truncated download: no overview was read before the end of the file (it cut short " +
                            cutShort + ")");
        return false;
    }
    out = collect.take();
    // A download of zeros or 0xFF behind its first two bytes reads as an
    // overview of blanks: it holds nothing a reader can use.
    if (std::all_of(out.begin(), out.end(), [&](const ReadTransfer& t) {
            return onlyFiller(in.data() + t.t.offset + 2, t.t.end - t.t.offset - 2);
        })) {
        log.error("nothing to read: every transfer of the download holds only 0x00 or 0xFF bytes");
        return false;
    }
    return true;
}

void writeVuOutput(std::vector<ReadTransfer>& transfers, const std::vector<std::optional<bool>>& verdicts,
                   const std::vector<LeftOut>& lost, const JsonSink& sink) {
    std::vector<size_t> order(transfers.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto key = [&](size_t n) { return std::string_view(trepKey(transfers[order[n]].t.trep)); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::string_view(trepKey(transfers[a].t.trep)) < std::string_view(trepKey(transfers[b].t.trep));
    });
    // The keys, brackets and commas go out between the transfers' own texts,
    // each of which is handed over once and then dropped.
    JsonOut w;
    w.beginObject();
    if (!lost.empty()) writeLeftOut(w, lost);  // its key comes before every transfer's ("vu_…")
    for (size_t n = 0; n < order.size(); ++n) {
        ReadTransfer& t = transfers[order[n]];
        const bool list = isListTrep(t.t.trep);
        if (n == 0 || key(n) != key(n - 1)) {
            w.key(key(n));
            if (list) w.beginArray();
        }
        const std::optional<bool> v = order[n] < verdicts.size() ? verdicts[order[n]] : std::nullopt;
        if (v && *v && t.flag != JsonOut::npos) t.json.replace(t.flag, 5, "true");
        w.raw("");
        sink(w.str());
        w.clear();
        sink(t.json);
        std::string().swap(t.json);
        if (list && (n + 1 == order.size() || key(n) != key(n + 1))) w.endArray();
    }
    w.endObject();
    sink(w.str());
}

std::string writeVuOutput(std::vector<ReadTransfer>& transfers, const std::vector<std::optional<bool>>& verdicts,
                          const std::vector<LeftOut>& lost) {
    size_t total = 2;
    for (const ReadTransfer& t : transfers) total += t.json.size() + 40;
    std::string out;
    out.reserve(total);
    writeVuOutput(transfers, verdicts, lost, [&](std::string_view part) { out.append(part); });
    return out;
}

bool readVuDownload(const Bytes& in, std::string& json, Log& log, std::vector<Transfer>* transfers) {
    std::vector<ReadTransfer> read;
    std::vector<LeftOut> lost;
    if (!readVuTransfers(in, read, lost, log)) return false;
    if (transfers) {
        transfers->clear();
        for (const ReadTransfer& t : read) transfers->push_back(t.t);
    }
    json = writeVuOutput(read, {}, lost);
    return true;
}

}  // namespace vu

bool decodeVu(const std::vector<uint8_t>& in, const JsonSink& sink, Log& log, const sig::RootKeys& keys) {
    std::vector<vu::ReadTransfer> read;
    std::vector<LeftOut> lost;
    if (!vu::readVuTransfers(in, read, lost, log)) return false;
    std::vector<vu::Transfer> transfers;
    std::vector<std::optional<bool>> verdicts;
    for (const vu::ReadTransfer& t : read) {
        transfers.push_back(t.t);
        verdicts.push_back(t.flag == JsonOut::npos ? std::nullopt : std::optional<bool>(false));
    }
    verifyVuSignatures(in, transfers, verdicts, keys, log);
    vu::writeVuOutput(read, verdicts, lost, sink);
    return true;
}

bool decodeVu(const std::vector<uint8_t>& in, std::string& json, Log& log, const sig::RootKeys& keys) {
    std::string out;
    if (!decodeVu(in, [&](std::string_view part) { out.append(part); }, log, keys)) return false;
    json = std::move(out);
    return true;
}

}  // namespace ddd
