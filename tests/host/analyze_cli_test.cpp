// "kestrelview analyze" run as a user runs it, over a folder of synthetic
// downloads, against what the page is given for the same files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"
#include "decoder/synth/card_writer.h"
#include "engine/card_period.h"
#include "engine/core/field_decoders.h"
#include "engine/core/text.h"
#include "engine/core/value_path.h"
#include "engine/core/value_views.h"
#include "harness.h"
#include "host/translator.h"

namespace fs = std::filesystem;

namespace {

// Code stays -1 unless the program ended by itself, so a run killed by a signal matches none of
// the statuses the tests expect.
struct CliRun {
    int code = -1;
    std::string out, err;
};

// Runs the program through the shell and collects its status, output and errors. The text in args
// is pasted in as it is, so paths must come already quoted, as arg() does. The pipe carries
// standard output alone, which is why standard error goes to a file. Both temporary names hold the
// test's process id, so one process can make these runs one after another but not at the same
// time.
CliRun analyze(const std::string& args) {
    const std::string errFile = fs::temp_directory_path() / ("kv-analyze-err-" + std::to_string(::getpid()));
    const fs::path data = fs::temp_directory_path() / ("kv-analyze-data-" + std::to_string(::getpid()));
    const std::string cmd =
        kvtest::programCommand("kestrelview", data.string()) + " analyze " + args + " 2>'" + errFile + "' </dev/null";
    CliRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 65536> buf;
    // Appending by the count that was read, not as a C string, keeps any zero bytes in the output.
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    // pclose waits for the program to end, so the error file is complete before it is read below.
    const int st = ::pclose(p);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(errFile, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(f), {});
    fs::remove(errFile);
    // The next call in this process uses the same two names, so the data folder must go or one run
    // would see the state of another.
    fs::remove_all(data);
    r.out = kvtest::unixLines(r.out);
    r.err = kvtest::unixLines(r.err);
    return r;
}

// Creates the missing parent folders first, so a test can name a file in a subfolder directly. The
// temporary stream is closed at the end of its statement, so the bytes are written out before a
// program is started on them. Empty data leaves an empty file.
void writeFile(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// A path as one shell word, in the form the program under test reads.
std::string arg(const fs::path& p) { return "'" + kvtest::hostPath(p.string()) + "'"; }

// The last part of a path of either platform.
std::string baseName(const std::string& p) {
    // Looks for either separator, so both "/tmp/x/card.ddd" and "C:\x\card.ddd" give "card.ddd"; a
    // name without a separator comes back whole.
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Runs dddsynth from the build's program folder and returns what it prints, which is the bytes of
// the download itself. The argument goes to the shell unquoted, so it has to be a plain word such
// as demo-card.
std::string synthDemo(const char* which) {
    std::string out;
    FILE* p = ::popen(("'" + kvtest::binDir() + "/dddsynth' " + which).c_str(), "r");
    std::array<char, 65536> buf;
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

// A folder a transport office might leave: two downloads with known
// infringements (one in a subfolder), a broken one, an empty one, a note.
struct Folder {
    // The members are initialised before the constructor's body runs, so the path and both
    // downloads are ready when the files are written.
    fs::path dir = fs::temp_directory_path() / ("kv-analyze-" + std::to_string(::getpid()));
    std::string card = synthDemo("demo-card"), unit = synthDemo("demo-vu");
    Folder() {
        // A folder left by an earlier process with the same id would add files and upset the
        // counts the tests expect.
        fs::remove_all(dir);
        writeFile(dir / "card.ddd", card);
        // The upper-case extension and the subfolder are deliberate test input: the run must go
        // down into folders and accept .DDD as well as .ddd.
        writeFile(dir / "units" / "unit.DDD", unit);
        writeFile(dir / "broken.ddd", "hello, not a download");
        // Four of the five files count as downloads, the broken and the empty one included. The
        // progress test expects "4/4", so a file added here changes that test too.
        writeFile(dir / "empty.ddd", "");
        writeFile(dir / "notes.txt", "v1 of the list of vehicles\n");
    }
    // Runs also when an ASSERT leaves the test early, so a failure does not leave the folder
    // behind.
    ~Folder() { fs::remove_all(dir); }
};

// The violations as the page gets them from POST /api/parse, as comparable lines.
std::multiset<std::string> pageViolations(kvtest::Host& host, const std::string& name, const std::string& bytes) {
    // The checks here are EXPECT because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns one.
    kvtest::Reply r = host.upload("/api/parse", {{"file", name, bytes}});
    EXPECT_EQ(r.status, 200) << r.body;
    kv::Value doc;
    EXPECT_TRUE(kv::parseJSON(r.body, doc));
    // A multiset ignores the order of the violations but still notices when one is reported twice
    // or lost.
    std::multiset<std::string> out;
    for (const kv::Value& v : kv::orList(kv::get(doc, "summary", "time_report", "violations")))
        out.insert(kv::str(kv::get(v, "rule")) + "|" + kv::str(kv::get(v, "time")) + "|" +
                   kv::str(kv::get(v, "severity")) + "|" + kv::str(kv::get(v, "text")));
    return out;
}

// Reads the text one character at a time into fields split by semicolons and rows ended by CR LF.
// Inside quotes, separators and line ends are plain content. A row is kept when its CR LF is met,
// so a last line without one is not returned. For example, "a;b";c followed by CR LF gives one row
// with the two fields a;b and c.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote. The extra step skips the
            // second, which would otherwise be taken for the end of the field: "a""b" gives a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            row.push_back(field), field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The last field of a row has no semicolon after it, so the row's end has to store it;
            // a row ending in a semicolon thus gets an empty last field.
            row.push_back(field), field.clear();
            rows.push_back(row), row.clear();
            // Steps over the LF of the pair, which would otherwise begin the next row's first
            // field.
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

}  // namespace

TEST(AnalyzeCli, FolderAsDataEqualsWhatThePageShows) {
    Folder f;
    kvtest::Host host({}, false);
    ASSERT_TRUE(host.ok());
    const auto cardCases = pageViolations(host, "card.ddd", f.card);
    const auto unitCases = pageViolations(host, "unit.DDD", f.unit);
    // Without infringements on the page's side, the comparisons below could pass with nothing
    // compared.
    ASSERT_FALSE(cardCases.empty());
    ASSERT_FALSE(unitCases.empty());

    // The folder holds two files that cannot be decoded, so the expected status is 2 although the
    // other two have infringements.
    const CliRun json = analyze("--format json -j 2 " + arg(f.dir));
    EXPECT_EQ(json.code, 2) << json.err;
    kv::Value doc;
    ASSERT_TRUE(kv::parseJSON(json.out, doc)) << json.out;
    // Keyed by the bare file name, because the report gives paths while the expected sets come
    // from uploads known by name.
    std::map<std::string, std::multiset<std::string>> got;
    std::set<std::string> errors;
    for (const kv::Value& file : kv::orList(kv::get(doc, "files"))) {
        const std::string name = baseName(kv::str(kv::get(file, "file")));
        // A refused file is noted by name and gets no entry in got, so the size of got counts the
        // files that were analysed.
        if (!kv::get(file, "error").isNull()) {
            errors.insert(name);
            continue;
        }
        // Taking the reference creates the entry even for a file without violations, so such a
        // file would still be counted.
        auto& cases = got[name];
        for (const kv::Value& v : kv::orList(kv::get(file, "violations")))
            cases.insert(kv::str(kv::get(v, "rule")) + "|" + kv::str(kv::get(v, "time")) + "|" +
                         kv::str(kv::get(v, "severity")) + "|" + kv::str(kv::get(v, "text")));
    }
    EXPECT_EQ(errors, (std::set<std::string>{"broken.ddd", "empty.ddd"}));
    // Has to come before the lookups below, since operator[] on a map adds a missing key and would
    // change the size.
    EXPECT_EQ(got.size(), 2u) << "notes.txt is no download";
    EXPECT_EQ(got["card.ddd"], cardCases);
    EXPECT_EQ(got["unit.DDD"], unitCases);
    EXPECT_NE(json.err.find("broken.ddd"), std::string::npos) << json.err;
    EXPECT_NE(json.err.find("empty.ddd: файлът е празен"), std::string::npos) << json.err;
    EXPECT_EQ(json.err.find("files/s"), std::string::npos) << "no progress line when standard error is a file";

    const CliRun csv = analyze("--format csv " + arg(f.dir));
    EXPECT_EQ(csv.code, 2);
    // With a start position of 0, rfind can match at the very beginning only, so this tests a
    // prefix. The mark is three bytes long, which is what substr(3) drops before parsing.
    ASSERT_EQ(csv.out.rfind("\xEF\xBB\xBF\"file\";", 0), 0u) << "a byte-order mark, then the quoted header";
    const auto rows = parseCsv(csv.out.substr(3));
    ASSERT_FALSE(rows.empty());
    const auto& header = rows.front();
    // Finds columns by their header name, so the test doesn't depend on their order. The name must
    // exist: for an unknown one the result is header.size(), one past the last column.
    auto col = [&](const char* name) { return size_t(std::find(header.begin(), header.end(), name) - header.begin()); };
    std::multiset<std::string> csvCard;
    for (size_t i = 1; i < rows.size(); ++i) {
        // Has to stop the test on a short row, because the column lookups below index into it
        // unchecked.
        ASSERT_EQ(rows[i].size(), header.size()) << "row " << i;
        if (baseName(rows[i][col("file")]) == "card.ddd")
            csvCard.insert(rows[i][col("rule")] + "|" + rows[i][col("time")] + "|" + rows[i][col("severity")] + "|" +
                           rows[i][col("text")]);
    }
    // Beside the header there is one row for each violation; the broken and the empty file add
    // none.
    EXPECT_EQ(rows.size() - 1, cardCases.size() + unitCases.size());
    EXPECT_EQ(csvCard, cardCases);
}

// Fixes the meaning of the statuses: 0 for help or a run without infringements, 1 for
// infringements found, 2 for a bad command line, an unreadable file or no downloads. The card with
// infringements given beside a missing file must end with 2, so 2 takes precedence over 1.
TEST(AnalyzeCli, ExitStatusAndPeriod) {
    Folder f;
    struct Case {
        const char* name;
        std::string args;
        int code;
    } cases[] = {
        {"infringements found", arg(f.dir / "card.ddd"), 1},
        {"a period without infringements", "--from 2030-01-01 " + arg(f.dir / "card.ddd"), 0},
        {"a file that cannot be read", arg(f.dir / "card.ddd") + " " + arg(f.dir / "missing.ddd"), 2},
        {"no downloads at all", arg(f.dir / "notes.txt"), 2},
        {"an unknown option", "--bogus x", 2},
        {"a date that is no date", "--from 2024-13-01 x", 2},
        {"help", "--help", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(analyze(c.args).code, c.code) << c.name;
    EXPECT_NE(analyze("--help").out.find("Usage: kestrelview analyze [options] PATH..."), std::string::npos);
}

// The two downloads share days 14 to 20. Merging must count these once, so the result has to equal
// one download of days 0 to 34.
TEST(AnalyzeCli, MergeOfOverlappingCardDownloadsIsTheWholeDownload) {
    const fs::path dir = fs::temp_directory_path() / ("kv-analyze-merge-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    writeFile(dir / "a.ddd", bytesOf(cardperiod::download(0, 20)));
    writeFile(dir / "b.ddd", bytesOf(cardperiod::download(14, 34)));
    // Lies in a folder of its own, so that the second run can be given a folder and still find
    // just this file.
    writeFile(dir / "whole" / "all.ddd", bytesOf(cardperiod::download(0, 34)));
    const CliRun merged = analyze("--merge --format json " + arg(dir / "a.ddd") + " " + arg(dir / "b.ddd"));
    const CliRun whole = analyze("--format json " + arg(dir / "whole"));
    // Both reports are already in memory, so the files can go before the ASSERTs, which might
    // otherwise leave the folder behind.
    fs::remove_all(dir);
    kv::Value m, w;
    ASSERT_TRUE(kv::parseJSON(merged.out, m)) << merged.err;
    ASSERT_TRUE(kv::parseJSON(whole.out, w)) << whole.err;
    ASSERT_EQ(kv::orList(kv::get(m, "files")).size(), 1u) << merged.out;
    const kv::Value& one = kv::get(m, "files", 0);
    EXPECT_EQ(kv::orList(kv::get(one, "merged_from")).size(), 2u);
    // Compares the parts that depend on the driver's data. The path and merged_from are left out
    // because they describe the input files and must differ.
    for (const char* key : {"violations", "summary", "from", "to", "holder"})
        EXPECT_EQ(kv::toJSON(kv::get(one, key)), kv::toJSON(kv::get(w, "files", 0, key))) << key;
    EXPECT_EQ(merged.code, whole.code);
}

// Covers the ways a text is matched: whole, by a template whose {0} is translated in turn, and in
// parts around " · ", " и " or a final colon. "Нарушение: Шофиране" fits "Нарушение: {0}", its
// rest becomes "Driving", and the result is "Infringement: Driving".
TEST(AnalyzeCli, EnglishThroughTheDictionary) {
    kvhost::Translator t;
    std::string err;
    ASSERT_TRUE(t.load(R"({"// note":"x","Шофиране":"Driving","Нарушение: {0}":"Infringement: {0}",
                          "{0} от {1}":"{0} of {1}","почивка":"rest"})",
                       err));
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Шофиране", "Driving"},
        {"  Шофиране ", "  Driving "},
        {"Нарушение: Шофиране", "Infringement: Driving"},
        {"Шофиране · почивка", "Driving · rest"},
        {"Шофиране и почивка", "Driving and rest"},
        {"Шофиране:", "Driving:"},
        {"Шофиране от почивка", "Driving of rest"},
        {"CB1234AB", "CB1234AB"},
        {"Непознато", "Непознато"},
    };
    for (const auto& c : cases) EXPECT_EQ(t.tr(c.in), c.out) << c.in;
    // Holds the texts that tr() found no entry for. The one name here shows that the parts of the
    // joined texts were all found and that the plate, which has no Cyrillic letters, is not
    // reported.
    EXPECT_EQ(t.missing(), (std::set<std::string>{"Непознато"}));
    // A list is valid JSON but no dictionary, so load must refuse it without touching the entries
    // already there.
    EXPECT_FALSE(t.load("[1]", err));
    EXPECT_EQ(t.tr("Шофиране"), "Driving") << "a bad dictionary leaves the loaded one";
}

// On a terminal (a pseudo-terminal made by script(1)) the run shows its progress.
TEST(AnalyzeCli, ProgressOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    Folder f;
    // Standard output is thrown away inside the terminal session, so what script passes on is the
    // program's standard error. The paths are in single quotes because the whole command is put in
    // double quotes below.
    const std::string inner = "'" + kvtest::binDir() + "/kestrelview' analyze '" + f.dir.string() + "' >/dev/null";
    std::string out;
    FILE* p = ::popen(("script -qec \"" + inner + "\" /dev/null").c_str(), "r");
    std::array<char, 4096> buf;
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    ::pclose(p);
    EXPECT_NE(out.find("4/4 files · "), std::string::npos) << out;
    EXPECT_NE(out.find(" left"), std::string::npos) << out;
}

// With --lang en the rule texts come in English from the catalogue's
// templates and the host's refusals from the page's own dictionary; names
// from the file stay as they are.
TEST(AnalyzeCli, EnglishOutputUsesThePageDictionary) {
    Folder f;
    const CliRun r = analyze("--lang en --format json '" + (f.dir / "card.ddd").string() + "' '" +
                             (f.dir / "broken.ddd").string() + "'");
    EXPECT_EQ(r.code, 2);
    kv::Value doc;
    ASSERT_TRUE(kv::parseJSON(r.out, doc)) << r.out;
    const kv::List& files = kv::orList(kv::get(doc, "files"));
    // The lookups below rely on the report keeping the order of the arguments: the card first, the
    // broken file second.
    ASSERT_EQ(files.size(), 2u);
    const kv::List& cases = kv::orList(kv::get(files[0], "violations"));
    ASSERT_FALSE(cases.empty());
    for (const kv::Value& v : cases)
        for (const char* key : {"category", "text", "eu_ref", "fine_ref"})
            EXPECT_FALSE(kvhost::hasCyrillic(kv::str(kv::get(v, key)))) << key << ": " << kv::str(kv::get(v, key));
    EXPECT_TRUE(kvhost::hasCyrillic(kv::str(kv::get(files[0], "holder")))) << "the driver's name is data";
    EXPECT_FALSE(kvhost::hasCyrillic(kv::str(kv::get(files[1], "error")))) << kv::str(kv::get(files[1], "error"));
}

TEST(AnalyzeCli, ACutDownloadHasItsOwnStatusAndTheRunEndsWithOne) {
    const fs::path dir = fs::temp_directory_path() / ("kv-analyze-cut-" + std::to_string(::getpid()));
    // One day of four hours' driving on a first-generation card.
    kv::Value description;
    // The driving runs from minute 480 to minute 720 of the day, which is 240 minutes, or 08:00 to
    // 12:00.
    ASSERT_TRUE(
        kv::parseJSON(R"({"generation": 1, "days": [{"date": "2024-03-04", "changes": [)"
                      R"({"min": 0, "act": "rest"}, {"min": 480, "act": "drive"}, {"min": 720, "act": "rest"}]}]})",
                      description));
    std::vector<uint8_t> whole;
    std::string err;
    ASSERT_TRUE(synth::writeCard(description.asRecord(), whole, err)) << err;
    writeFile(dir / "whole.ddd", bytesOf(whole));
    // Multiplies before dividing, so the integer division loses less than one byte: 1001 bytes are
    // cut to 600.
    writeFile(dir / "cut.ddd",
              bytesOf(std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() * 6 / 10))));

    // The whole card is the control: the word must be absent here, or finding it for the cut card
    // would prove nothing.
    const CliRun clean = analyze("--lang en " + arg(dir / "whole.ddd"));
    EXPECT_EQ(clean.out.find("INCOMPLETE"), std::string::npos) << clean.out;

    // The cut card keeps no day, so no infringement: it is its being cut that makes the run end with 1,
    // and its row shows no count that would read as a clean result.
    const CliRun table = analyze("--lang en " + arg(dir / "cut.ddd"));
    EXPECT_EQ(table.code, 1) << table.out;
    // The two spaces after the name pick out the row of the table, where columns are padded, and
    // not another mention of the file.
    const size_t row = table.out.find("cut.ddd  ");
    ASSERT_NE(row, std::string::npos) << table.out;
    // Takes the text from the file name to the end of that line, so the patterns below can use $
    // for the end of the row.
    const std::string line = table.out.substr(row, table.out.find('\n', row) - row);
    EXPECT_TRUE(std::regex_search(line, std::regex("—  INCOMPLETE$"))) << line;
    // Matches a cell that is exactly 0 or 0.00. The space before and the space or line end after
    // keep it from matching the zero in 10 or in 0.50.
    EXPECT_FALSE(std::regex_search(line, std::regex(" 0(\\.00)?( |$)"))) << line;
    EXPECT_NE(table.out.find("INCOMPLETE DOWNLOAD — the file was cut short; missing: the activities"),
              std::string::npos)
        << table.out;

    const CliRun csv = analyze("--lang en --format csv " + arg(dir / "cut.ddd"));
    EXPECT_EQ(csv.code, 1);
    EXPECT_NE(csv.out.find(";\"incomplete\";\"the file was cut short; missing: the activities"), std::string::npos)
        << csv.out;

    const CliRun json = analyze("--format json " + arg(dir / "cut.ddd"));
    EXPECT_EQ(json.code, 1);
    kv::Value doc;
    ASSERT_TRUE(kv::parseJSON(json.out, doc)) << json.out;
    EXPECT_EQ(kv::str(kv::get(kv::orList(kv::get(doc, "files")).at(0), "status")), "incomplete");
    fs::remove_all(dir);
}
