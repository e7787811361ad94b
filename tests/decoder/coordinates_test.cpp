// Positions in decimal degrees, computed as the reference computes them:
// degrees plus tenths of minutes divided first by 10, then by 60. The single
// division t / 600 differs from that in the last bit for 382 of the valid
// raw values, so a position would not compare equal.
#include <gtest/gtest.h>

#include "decoder/dd_types.h"

namespace {

TEST(Coordinates, EveryRawValueOfEitherSignComesOutAsTheReferenceComputesIt) {
    for (int32_t deg = 0; deg <= 180; ++deg) {
        for (int32_t t = 0; t < 1000; ++t) {
            const double expected = double(deg) + (double(t) / 10.0) / 60.0;
            const int32_t raw = deg * 1000 + t;
            ASSERT_EQ(ddd::dd::geoDegrees(raw), expected) << raw;
            ASSERT_EQ(ddd::dd::geoDegrees(-raw), -expected) << -raw;
        }
    }
}

}  // namespace
