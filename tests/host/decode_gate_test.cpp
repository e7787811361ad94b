// Who the decode queue lets in: small files beside large ones, each lane
// within its count and its bytes, and the memory handed back once idle.
#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "host/decode_gate.h"

using kvhost::DecodeGate;
using kvhost::GateLimits;

namespace {

constexpr size_t kMiB = 1u << 20;
// Two large at once within 16 MiB, three small within 2.5 MiB.
const GateLimits kLimits{kMiB, 3, 2 * kMiB + kMiB / 2, 2, 16 * kMiB};

struct Step {
    size_t bytes;  // a request of that many bytes asks for a turn ...
    bool let;      // ... and is let in, or not
};

}  // namespace

TEST(DecodeGate, LanesAdmitByCountAndBytes) {
    struct Case {
        const char* name;
        std::vector<Step> steps;  // none of the passes let in leaves
    };
    const std::vector<Case> cases = {
        {"two large fill their lane; small files still go in beside them",
         {{10 * kMiB, true}, {5 * kMiB, true}, {2 * kMiB, false}, {30'000, true}, {60'000, true}, {kMiB, true}}},
        {"the small lane is full at its count, whatever the large one does",
         {{30'000, true}, {30'000, true}, {30'000, true}, {30'000, false}, {2 * kMiB, true}}},
        {"the small lane is full at its bytes", {{kMiB, true}, {kMiB, true}, {kMiB, false}, {100'000, true}}},
        {"a large file alone is let in beyond its lane's bytes, a second one waits",
         {{20 * kMiB, true}, {2 * kMiB, false}, {kMiB, true}}},
        {"large files beyond the bytes wait even with a free place", {{9 * kMiB, true}, {8 * kMiB, false}}},
    };
    for (const Case& c : cases) {
        DecodeGate gate(kLimits);
        std::list<DecodeGate::Pass> held;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            auto pass = gate.tryEnter(c.steps[i].bytes);
            EXPECT_EQ(pass.has_value(), c.steps[i].let) << c.name << ", step " << i;
            if (pass) held.push_back(std::move(*pass));
        }
    }
}

TEST(DecodeGate, APlaceFreedIsTakenAgainAndIdleRunsOnceAfterEnoughBytes) {
    int idle = 0;
    DecodeGate gate(
        kLimits, [&] { ++idle; }, 2 * kMiB);
    {
        auto a = gate.tryEnter(10 * kMiB);
        auto b = gate.tryEnter(6 * kMiB);
        ASSERT_TRUE(a && b);
        EXPECT_FALSE(gate.tryEnter(3 * kMiB));
        { DecodeGate::Pass gone = std::move(*b); }
        EXPECT_EQ(idle, 0) << "a request still runs";
        EXPECT_TRUE(gate.tryEnter(3 * kMiB)) << "the freed place and bytes are taken again";
    }
    EXPECT_EQ(idle, 1) << "the last one out after 19 MiB let in";
    { auto small = gate.tryEnter(100'000); }
    EXPECT_EQ(idle, 1) << "too little let in since";
    { auto small = gate.tryEnter(3 * kMiB); }
    EXPECT_EQ(idle, 2);
}
