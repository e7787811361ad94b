/*
 * Parses the command line in one pass from left to right into BatchOptions, stopping at the first
 * error or at a request for help. Options and paths may be mixed, a repeated option takes its last
 * value, and checks on the whole set of options wait until the loop is done. An error comes back
 * as a message with the usage text after it; nothing is printed here.
 */
#include "batch_options.h"

#include <cstdlib>
#include <optional>

namespace kvhost {

const char kAnalyzeUsage[] =
    "Usage: kestrelview analyze [options] PATH...\n"
    "\n"
    "Checks tachograph downloads (.DDD files of driver cards and vehicle units) and lists their\n"
    "infringements. A PATH may be a file or a folder; folders are searched recursively for .ddd files\n"
    "and for files that are recognised as downloads by their content.\n"
    "\n"
    "Options:\n"
    "  -j N             analyse N files at once (default: the number of cores)\n"
    "  --merge          merge the downloads of one card or one vehicle (2 to 60 per group)\n"
    "  --format F       table (default), csv or json\n"
    "  --from DATE      analysis period from this day (YYYY-MM-DD)\n"
    "  --to DATE        analysis period up to this day, inclusive (YYYY-MM-DD)\n"
    "  --lang L         bg (default) or en: the language of the texts\n"
    "  -h, --help       this text\n"
    "\n"
    "Exit status: 0 no infringement found, 1 infringements found or a download incomplete (cut short or\n"
    "missing a part), 2 a file could not be read or analysed (each such file is named with its reason;\n"
    "the others are still analysed).\n";

namespace {

// The dashes and digits are checked first, so atoi sees two digits each time. Month and day are
// tested against their own ranges: 2024-13-01 fails on the month. The fixed width also lets dates
// be compared as strings.
bool isDate(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    const int month = std::atoi(s.substr(5, 2).c_str()), day = std::atoi(s.substr(8, 2).c_str());
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

BatchOutcome bad(std::string& message, const std::string& why) {
    message = "kestrelview analyze: " + why + "\n\n" + kAnalyzeUsage;
    return BatchOutcome::Bad;
}

}  // namespace

BatchOutcome parseBatchOptions(const std::vector<std::string>& args, BatchOptions& opts, std::string& message) {
    bool onlyPaths = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        // An empty argument and a lone dash count as paths; after -- everything does, which allows
        // file names that begin with a dash.
        if (onlyPaths || a.empty() || a[0] != '-' || a == "-") {
            opts.paths.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyPaths = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        // --format=csv splits into --format and csv, and the name then loses one dash, so the
        // branches below compare against -format alone.
        if (auto eq = a.find('='); eq != std::string::npos) {
            inlineValue = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        if (a.rfind("--", 0) == 0) a = a.substr(1);  // one or two dashes
        // Takes the value after = if there is one, else the next argument, advancing i so that the
        // loop does not read it again as an option or path. False when the arguments have run out.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "-help") {
            message = kAnalyzeUsage;
            return BatchOutcome::Help;
        } else if (a == "-merge" && !inlineValue) {
            opts.merge = true;
        } else if (a == "-j") {
            if (!value(v)) return bad(message, "-j needs a number");
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            // *end is not zero when characters follow the number, as in 8x; a number too large for
            // long is clamped by strtol and fails the upper limit.
            if (v.empty() || *end || n < 1 || n > 256) return bad(message, "-j needs a number from 1 to 256");
            opts.jobs = unsigned(n);
        } else if (a == "-format") {
            if (!value(v) || (v != "table" && v != "csv" && v != "json"))
                return bad(message, "--format must be table, csv or json");
            opts.format = v;
        } else if (a == "-from" || a == "-to") {
            if (!value(v) || !isDate(v)) return bad(message, "--" + a.substr(1) + " needs a date as YYYY-MM-DD");
            (a == "-from" ? opts.from : opts.to) = v;
        } else if (a == "-lang") {
            if (!value(v) || (v != "bg" && v != "en")) return bad(message, "--lang must be bg or en");
            opts.lang = v;
        } else {
            return bad(message, "unknown option " + args[i]);
        }
    }
    if (opts.paths.empty()) return bad(message, "name at least one file or folder");
    // Dates written year first sort as text in calendar order. Equal dates pass and mean a period
    // of one day.
    if (!opts.from.empty() && !opts.to.empty() && opts.to < opts.from)
        return bad(message, "--to is before --from");
    return BatchOutcome::Run;
}

}  // namespace kvhost
