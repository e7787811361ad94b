/*
 * Formats a finished BatchRun as a table, CSV or JSON; each of the three functions builds the
 * whole text in memory and leaves the run unchanged. Reports with an error are left out of the
 * table and the CSV, while JSON lists them with their reason. Fixed words are chosen by the
 * english flag, many texts from the reports go through tr, and violation messages are picked from
 * the two wordings already in the row. Euro totals are converted from the summed leva, not added
 * up from the files' euro amounts.
 */
#include "batch_output.h"

#include <algorithm>
#include <cstdio>

#include "common/json.h"
#include "engine/core/field_decoders.h"
#include "engine/core/numbers.h"

namespace kvhost {

namespace {

std::string label(bool english, const char* bg, const char* en) { return english ? en : bg; }

std::string kindLabel(const std::string& kind, bool english) {
    if (kind == "card") return label(english, "Карта", "Driver card");
    if (kind == "vu") return label(english, "ТУ", "Vehicle unit");
    return "";
}

// A violation's message in the output's language, written from its pieces
// and parameters.
const std::string& textIn(const ViolationRow& v, bool english) {
    // Falls back to the first wording when the row has no English one. The reference points into
    // the row and is valid only as long as the row is.
    return english && !v.textEn.empty() ? v.textEn : v.text;
}

std::string seriousnessLabel(const std::string& s, bool english) {
    // Only minor is worded; other values, such as MSI, pass through unchanged in both languages.
    if (s == "minor") return label(english, "леко", "minor");
    return s;
}

std::string money(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Code points, which is how wide a text of letters shows in a terminal.
size_t width(const std::string& s) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: Файл is 8 bytes
    // but has width 4.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string padded(const std::string& s, size_t w, bool right) {
    const size_t have = width(s);
    // Needed before the subtraction: w - have is unsigned and would wrap to a huge count for a
    // text wider than the column.
    if (have >= w) return s;
    return right ? std::string(w - have, ' ') + s : s + std::string(w - have, ' ');
}

std::string period(const FileReport& r) { return r.from.empty() ? "—" : r.from + " – " + r.to; }

std::string statusLabel(const FileReport& r, bool english) {
    return r.incomplete.empty() ? label(english, "пълно", "complete") : label(english, "НЕПЪЛНО", "INCOMPLETE");
}

}  // namespace

std::string csvField(const std::string& v) {
    std::string out = "\"";
    for (char c : v) {
        // An inner quote is written twice: 5" becomes "5""" with the enclosing quotes.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The rows are collected before anything is written, since a column's width is known only from its
// widest cell. Row 0 holds the headings and takes part in the widths like the others.
std::string tableText(const BatchRun& run, bool english, const Tr& tr) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({label(english, "Файл", "File"), label(english, "Вид", "Kind"),
                    label(english, "Водач / превозно средство", "Driver / vehicle"), label(english, "Период", "Period"),
                    "MSI", "VSI", "SI", label(english, "Леки", "Minor"), label(english, "Други", "Other"),
                    label(english, "Глоби лв", "Fines BGN"), label(english, "≈ €", "≈ EUR"),
                    label(english, "Изтегляне", "Download")});
    // Indexes of the right-aligned columns, from MSI (4) to the euro fines (10). They must follow
    // any change in the order of the headings above.
    const size_t numericFrom = 4, numericTo = 10;
    int64_t totalLeva = 0;
    for (const FileReport& r : run.reports) {
        if (!r.error.empty()) continue;
        // A merged report's name is a text to translate and is followed by the number of its
        // parts, as in name (3); a single file's name is left as it is.
        std::string file = r.parts.empty() ? r.file : tr(r.file) + " (" + std::to_string(r.parts.size()) + ")";
        // Nothing was checked without the activities: no count stands for a clean result.
        auto n = [&r](int64_t v) { return r.notChecked ? std::string("—") : std::to_string(v); };
        rows.push_back({file, kindLabel(r.kind, english), tr(r.holder), period(r), n(r.counts.msi), n(r.counts.vsi),
                        n(r.counts.si), n(r.counts.minor), n(r.counts.unclassified), n(r.fineBgn),
                        r.notChecked ? "—" : money(r.fineEur), statusLabel(r, english)});
        totalLeva += r.fineBgn;
    }
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));
    std::string out;
    for (size_t k = 0; k < rows.size(); ++k) {
        std::string line;
        for (size_t i = 0; i < rows[k].size(); ++i) {
            if (i) line += "  ";
            line += padded(rows[k][i], widths[i], i >= numericFrom && i <= numericTo);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
        if (k == 0) {
            size_t total = 0;
            for (size_t w : widths) total += w;
            // The rule spans the columns and the two blanks between neighbours: 12 columns add 2 *
            // 11 = 22. Its character takes several bytes in UTF-8, so it is appended as a string
            // each time.
            for (size_t i = 0; i < total + 2 * (widths.size() - 1); ++i) out += "─";
            out += "\n";
        }
    }
    out += label(english, "Общо глоби: ", "Total fines: ") + std::to_string(totalLeva) + label(english, " лв", " BGN") +
           " (≈ " + money(euroOf(totalLeva)) + " €)\n";
    // The last column has only a status word, so the reasons for incomplete downloads follow below
    // the totals.
    for (const FileReport& r : run.reports) {
        if (!r.error.empty() || r.incomplete.empty()) continue;
        const std::string file = r.parts.empty() ? r.file : tr(r.file);
        out +=
            file + ": " + label(english, "НЕПЪЛНО ИЗТЕГЛЯНЕ", "INCOMPLETE DOWNLOAD") + " — " + tr(r.incomplete) + "\n";
    }
    return out;
}

std::string csvText(const BatchRun& run, bool english, const Tr& tr) {
    // The names are not translated, so scripts can rely on them in either language. Their order
    // must match the fields of the rows below, and status and incomplete must stay last, because
    // the row for a download without infringements fills them from the end.
    const std::vector<std::string> header = {"file",     "kind",   "holder",    "driver", "driver_card", "time",
                                             "end",      "rule",   "category",  "text",   "severity",    "seriousness",
                                             "eu_ref",   "norm",   "actual",    "over",   "fine_bgn",    "fine_eur",
                                             "fine_ref", "status", "incomplete"};
    auto line = [](const std::vector<std::string>& fields) {
        std::string out;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) out += ';';
            out += csvField(fields[i]);
        }
        return out + "\r\n";
    };
    // A null gives an empty field and any other value its JSON form, so a zero stays apart from a
    // missing value.
    auto num = [](const kv::Value& v) { return v.isNull() ? std::string() : kv::toJSON(v); };
    std::string out = "\xEF\xBB\xBF" + line(header);
    for (const FileReport& r : run.reports) {
        if (!r.error.empty()) continue;
        const std::string file = r.parts.empty() ? r.file : tr(r.file);
        const std::string status = r.incomplete.empty() ? "complete" : "incomplete";
        const std::string what = r.incomplete.empty() ? "" : tr(r.incomplete);
        // The file's own data is repeated on each violation's row. A fine of 0 leaves both amount
        // fields empty. A complete download without violations adds no row.
        for (const ViolationRow& v : r.rows)
            out += line({file,
                         r.kind,
                         tr(r.holder),
                         v.driver,
                         v.driverCard,
                         v.time,
                         v.end,
                         v.rule,
                         tr(v.category),
                         textIn(v, english),
                         v.severity,
                         seriousnessLabel(v.seriousness, english),
                         tr(v.euRef),
                         num(v.norm),
                         num(v.actual),
                         num(v.over),
                         v.fineBgn ? std::to_string(v.fineBgn) : "",
                         v.fineBgn ? money(v.fineEur) : "",
                         tr(v.fineRef),
                         status,
                         what});
        // An incomplete download without infringements still has its row.
        if (r.rows.empty() && !r.incomplete.empty()) {
            // As many fields as the header has, so the columns line up; those not set stay empty.
            // With 21 columns, status is at index 19 and the reason at 20.
            std::vector<std::string> fields(header.size());
            fields[0] = file;
            fields[1] = r.kind;
            fields[2] = tr(r.holder);
            fields[header.size() - 2] = status;
            fields[header.size() - 1] = what;
            out += line(fields);
        }
    }
    return out;
}

// The keys incomplete, merged_from and warnings are present only when they have content, while
// from, to, end and the fine fields keep their key and hold null when there is nothing to give.
std::string jsonText(const BatchRun& run, bool english, const Tr& tr) {
    kv::List files;
    int64_t bad = 0, leva = 0;
    for (const FileReport& r : run.reports) {
        kv::Record f;
        f.set("file", r.parts.empty() ? r.file : tr(r.file));
        // A failed report ends here with only its name and reason, so a reader of the output must
        // not expect the other keys; it adds nothing to the totals.
        if (!r.error.empty()) {
            f.set("error", tr(r.error));
            files.emplace_back(std::move(f));
            continue;
        }
        if (!r.parts.empty()) {
            kv::List parts;
            for (const auto& p : r.parts) parts.emplace_back(p);
            f.set("merged_from", std::move(parts));
        }
        f.set("kind", r.kind);
        f.set("holder", tr(r.holder));
        f.set("status", r.incomplete.empty() ? "complete" : "incomplete");
        if (!r.incomplete.empty()) f.set("incomplete", tr(r.incomplete));
        f.set("from", r.from.empty() ? kv::Value() : kv::Value(r.from));
        f.set("to", r.to.empty() ? kv::Value() : kv::Value(r.to));
        f.set("summary", countsRecord(r));
        kv::List rows;
        for (const ViolationRow& v : r.rows) {
            // norm, actual and over are passed on as the values they are, not turned into text as
            // in the CSV.
            kv::Record o{{"driver", v.driver},
                         {"driver_card", v.driverCard.empty() ? kv::Value() : kv::Value(v.driverCard)},
                         {"time", v.time},
                         {"end", v.end.empty() ? kv::Value() : kv::Value(v.end)},
                         {"rule", v.rule},
                         {"category", tr(v.category)},
                         {"text", textIn(v, english)},
                         {"severity", v.severity},
                         {"seriousness",
                          v.seriousness.empty() ? kv::Value() : kv::Value(seriousnessLabel(v.seriousness, english))},
                         {"eu_ref", v.euRef.empty() ? kv::Value() : kv::Value(tr(v.euRef))},
                         {"norm", v.norm},
                         {"actual", v.actual},
                         {"over", v.over},
                         {"fine_bgn", v.fineBgn ? kv::Value(v.fineBgn) : kv::Value()},
                         {"fine_eur", v.fineBgn ? kv::Value(v.fineEur) : kv::Value()},
                         {"fine_ref", v.fineRef.empty() ? kv::Value() : kv::Value(tr(v.fineRef))}};
            rows.emplace_back(std::move(o));
        }
        f.set("violations", std::move(rows));
        if (!r.warnings.empty()) {
            kv::List w;
            for (const auto& x : r.warnings) w.emplace_back(tr(x));
            f.set("warnings", std::move(w));
        }
        bad += r.bad;
        leva += r.fineBgn;
        files.emplace_back(std::move(f));
    }
    kv::List refusals;
    for (const auto& x : run.refusals) refusals.emplace_back(tr(x));
    kv::Record doc{{"files", std::move(files)},
                   {"merge_refusals", std::move(refusals)},
                   {"totals", kv::Record{{"bad", bad}, {"fine_bgn", leva}, {"fine_eur", euroOf(leva)}}}};
    return kv::toJSON(kv::Value(std::move(doc))) + "\n";
}

}  // namespace kvhost
