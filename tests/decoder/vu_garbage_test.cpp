// Bytes that only look like unit transfers: files built to make the search
// for the next transfer slow are refused without reading them over and over
// (how long each took is printed, not asserted: speed is measured in bench/),
// and a transfer whose day, identification or arrays no unit would write is
// refused as a transfer, while the sound transfers around it are kept.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "vu_test_util.h"

using namespace vutest;

namespace {

Bytes repeated(const Bytes& pattern, size_t size) {
    Bytes b;
    b.reserve(size);
    while (b.size() < size) b.insert(b.end(), pattern.begin(), pattern.end());
    b.resize(size);
    return b;
}

// 0x76, the transfer type, then random bytes of a fixed seed.
Bytes randomAfter(uint8_t trep, size_t size, unsigned seed = 29) {
    std::mt19937 gen(seed);
    Bytes b(size);
    for (uint8_t& x : b) x = uint8_t(gen());
    b[0] = 0x76;
    b[1] = trep;
    return b;
}

// Random bytes with a known transfer start every third byte.
Bytes denseStarts(size_t size) {
    Bytes b = randomAfter(0x01, size, 7);
    const uint8_t treps[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x21, 0x22, 0x24, 0x31, 0x32, 0x33, 0x35};
    for (size_t i = 3; i + 1 < size; i += 3) {
        b[i] = 0x76;
        b[i + 1] = treps[(i / 3) % std::size(treps)];
    }
    return b;
}

Bytes overrunningDays(size_t size) {
    Bytes pair = {0x76, 0x02, 0x65, 0xE5, 0x68, 0x68, 0x00, 0x00, 0x01, 0xFF, 0xFF};  // 2024-03-04, 65535 insertions
    pair.insert(pair.end(), 200, ' ');
    pair.insert(pair.end(), {0x76, 0x04, 0x00, 0x00});  // no speed blocks
    pair.insert(pair.end(), 128, 0x00);                 // the signature
    return repeated(pair, size);
}

struct Garbage {
    std::string name;
    Bytes input;
};

TEST(VuGarbage, FilesMadeOfTransferStartsAreRefusedInOnePass) {
    std::vector<Garbage> cases = {
        {"64 KiB of 76 02", repeated({0x76, 0x02}, 64 * 1024)},
        {"76 01 and 1 MiB of random bytes", randomAfter(0x01, 1 << 20)},
        {"76 31 and 1 MiB of random bytes", randomAfter(0x31, 1 << 20)},
        {"1 MiB of random bytes with a transfer start every third byte", denseStarts(1 << 20)},
        // A day whose card insertions run past the end, then an empty speed
        // transfer, over and over: each day would be read to the end.
        {"1 MiB of overrunning days between empty speed transfers", overrunningDays(1 << 20)},
    };
    for (uint8_t trep : {0x01, 0x02, 0x03, 0x04, 0x05, 0x21, 0x22, 0x23, 0x24, 0x25, 0x31, 0x32, 0x33, 0x35}) {
        char name[40];
        std::snprintf(name, sizeof name, "1 MiB of 76 %02X", trep);
        cases.push_back({name, repeated({0x76, trep}, 1 << 20)});
    }
    for (const Garbage& g : cases) {
        SCOPED_TRACE(g.name);
        const auto start = std::chrono::steady_clock::now();
        const Decoded d = decode(g.input);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::cout << "  " << g.name << ": refused in " << ms << " ms\n";
        EXPECT_FALSE(d.ok) << d.log();
        EXPECT_TRUE(d.logged("error", "")) << d.log();
        EXPECT_LE(d.lines.size(), ddd::Log::kMaxNotes + 2) << "the log is bounded";
    }
}

// A small sound download of the given generation: overview, three days,
// two minutes of detailed speed, technical data.
Bytes sample(const char* generation) {
    std::string d = std::string("{\"generation\":") + generation +
                    R"(,"vehicle":{"vin":"VIN0000000000001","registration":"CA1234AB","nation":7},"days":[)";
    for (int i = 0; i < 3; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2024-03-%02dT23:59:59Z", 4 + i);
        d += std::string(i ? "," : "") + R"({"date":")" + date + R"(","odometer":)" + std::to_string(1000 + i) +
             R"(,"changes":[{"min":0,"act":"rest"},{"min":600,"act":"drive"}]})";
    }
    d += R"(],"speed":[{"begin":"2024-03-04T06:30:00Z","speeds":[10]},{"begin":"2024-03-04T06:31:00Z","speeds":[20]}])"
         R"(,"technical":{"manufacturer":"M","calibrations":[{"purpose":1,"w":8000}]}})";
    return synthVu(json(d));
}

// Where the first record of a second-generation array of the given type
// lies inside a transfer.
size_t firstRecordOf(const Bytes& b, const ddd::vu::Transfer& t, uint8_t type) {
    size_t p = t.offset + 2;
    while (p + 5 <= t.end) {
        const size_t size = size_t(b[p + 1]) << 8 | b[p + 2], count = size_t(b[p + 3]) << 8 | b[p + 4];
        if (b[p] == type) return p + 5;
        p += 5 + size * count;
    }
    ADD_FAILURE() << "no array of type " << int(type);
    return t.offset;
}

struct Implausible {
    const char* name;
    const char* generation;
    uint8_t trep;  // the changed transfer: the nth of this type
    int nth;
    // The offset of the changed bytes from the transfer, and what they become.
    size_t (*where)(const Bytes&, const ddd::vu::Transfer&);
    Bytes bytes;
    const char* why;
    const char* lost;  // the output key that loses one transfer
};

TEST(VuGarbage, ATransferNoUnitWritesIsLeftOutAndTheRestKept) {
    const Implausible cases[] = {
        {"control character in the VIN", "1", 0x01, 0,
         [](const Bytes&, const ddd::vu::Transfer& t) { return t.offset + 2 + 388 + 3; }, {0x07},
         "unprintable vehicle identification number", "vu_overview_1"},
        {"day dated 1970", "1", 0x02, 1, [](const Bytes&, const ddd::vu::Transfer& t) { return t.offset + 2; },
         {0x00, 0x00, 0x10, 0x00}, "implausible date of the day", "vu_activities_1"},
        {"day dated 2106", "1", 0x02, 1, [](const Bytes&, const ddd::vu::Transfer& t) { return t.offset + 2; },
         {0xFF, 0xFF, 0xFF, 0x00}, "implausible date of the day", "vu_activities_1"},
        {"part number of random bytes", "1", 0x05, 0,
         [](const Bytes&, const ddd::vu::Transfer& t) { return t.offset + 2 + 72; }, {0x9A, 0x01, 0xEE},
         "unprintable unit part number", "vu_technical_data_1"},
        {"speed blocks out of time order", "1", 0x04, 0,
         [](const Bytes&, const ddd::vu::Transfer& t) { return t.offset + 2 + 2 + 64; }, {0x65, 0xE5, 0x00, 0x00},
         "speed blocks out of time order", "vu_detailed_speed_1"},
        {"speed block dated 1980", "\"2v2\"", 0x24, 0,
         [](const Bytes& b, const ddd::vu::Transfer& t) { return firstRecordOf(b, t, 0x12); }, {0x12, 0xCC, 0x03, 0x00},
         "implausible speed block time", "vu_detailed_speed_2"},
        {"control character in the VIN", "\"2v2\"", 0x31, 0,
         [](const Bytes& b, const ddd::vu::Transfer& t) { return firstRecordOf(b, t, 0x0A) + 5; }, {0x1B},
         "unprintable vehicle identification number", "vu_overview_2_v2"},
        {"day dated 1999", "\"2v2\"", 0x32, 1,
         [](const Bytes& b, const ddd::vu::Transfer& t) { return firstRecordOf(b, t, 0x06); },
         {0x38, 0x6D, 0x43, 0x00}, "implausible date of the day", "vu_activities_2_v2"},
    };
    for (const Implausible& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", generation " + c.generation);
        Bytes b = sample(c.generation);
        const Decoded sound = decode(b);
        ASSERT_TRUE(sound.ok) << sound.log();
        std::vector<ddd::vu::Transfer> ofType;
        for (const auto& s : sound.transfers)
            if (s.trep == c.trep) ofType.push_back(s);
        ASSERT_LT(size_t(c.nth), ofType.size());
        const ddd::vu::Transfer t = ofType[size_t(c.nth)];
        const size_t at_ = c.where(b, t);
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + long(at_));
        const Decoded d = decode(b);
        ASSERT_TRUE(d.ok) << d.log();
        // "transfer 0x02 at offset 1348 left out: not a transfer: ...", or for
        // the last transfer "trailing data: ... (transfer 0x05 at offset ...: not a transfer: ...)".
        char head[64];
        std::snprintf(head, sizeof head, "transfer 0x%02X at offset %zu", t.trep, t.offset);
        EXPECT_TRUE(d.logged("warn", std::string(head) + (c.trep == 0x05 ? ": " : " left out: ") + "not a transfer: " +
                                         c.why + " at offset "))
            << d.log();
        // Everything else is still there.
        size_t before = 0, after = 0;
        for (const auto& s : sound.transfers) before += ddd::vu::trepKey(s.trep) == std::string(c.lost);
        for (const auto& s : d.transfers) after += ddd::vu::trepKey(s.trep) == std::string(c.lost);
        EXPECT_EQ(after + 1, before);
        EXPECT_EQ(d.transfers.size() + 1, sound.transfers.size());
    }
}

// The same files through the real program: a clean refusal (status 1, no
// output, an error line) and the time it took printed.
TEST(VuGarbage, TheProgramRefusesThemWithAnErrorLine) {
    const std::string bin = std::string(KV_BIN_DIR) + "/dddparser";
    if (!std::ifstream(bin)) GTEST_SKIP() << bin << " is not built";
    const std::string dir = ::testing::TempDir() + "vu_garbage_" + std::to_string(::getpid());
    const Garbage cases[] = {
        {"64 KiB of 76 02", repeated({0x76, 0x02}, 64 * 1024)},
        {"76 01 and 1 MiB of random bytes", randomAfter(0x01, 1 << 20)},
    };
    for (const Garbage& g : cases) {
        SCOPED_TRACE(g.name);
        std::ofstream(dir + ".ddd", std::ios::binary)
            .write(reinterpret_cast<const char*>(g.input.data()), long(g.input.size()));
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system((bin + " -vu < " + dir + ".ddd > " + dir + ".json 2> " + dir + ".err").c_str());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::cout << "  dddparser -vu < " << g.name << ": status " << (WIFEXITED(rc) ? WEXITSTATUS(rc) : -1) << " in "
                  << ms << " ms\n";
        std::ifstream o(dir + ".json"), e(dir + ".err");
        const std::string out{std::istreambuf_iterator<char>(o), {}}, err{std::istreambuf_iterator<char>(e), {}};
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << err;
        EXPECT_TRUE(out.empty()) << out.substr(0, 200);
        EXPECT_NE(err.find(" error: "), std::string::npos) << err;
    }
    std::remove((dir + ".ddd").c_str());
    std::remove((dir + ".json").c_str());
    std::remove((dir + ".err").c_str());
}

}  // namespace
