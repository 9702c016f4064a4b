#include "island/CubicBezier.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

struct CurveCase {
    const char* name;
    CubicBezier curve;
    double x;
    double expected;
};

void PrintTo(const CurveCase& c, std::ostream* os)
{
    *os << c.name;
}

class CurveValues : public ::testing::TestWithParam<CurveCase> { };

TEST_P(CurveValues, EasesAsTheCurveDescribes)
{
    const CurveCase& c = GetParam();
    EXPECT_NEAR(c.curve.value(c.x), c.expected, 5e-4);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(CubicBezier, CurveValues,
    ::testing::Values(CurveCase { "standardAtTenth", CubicBezier::standard(), 0.1, 0.398 },
        CurveCase { "standardAtQuarter", CubicBezier::standard(), 0.25, 0.775 },
        CurveCase { "standardAtHalf", CubicBezier::standard(), 0.5, 0.966 },
        CurveCase { "standardAtThreeQuarters", CubicBezier::standard(), 0.75, 0.997 },
        CurveCase { "openCloseAtTenth", CubicBezier::openClose(), 0.1, 0.401 },
        CurveCase { "openCloseAtQuarter", CubicBezier::openClose(), 0.25, 0.765 },
        CurveCase { "openCloseAtHalf", CubicBezier::openClose(), 0.5, 0.961 },
        CurveCase { "openCloseAtThreeQuarters", CubicBezier::openClose(), 0.75, 0.997 },
        CurveCase { "linearIsIdentity", CubicBezier { 0, 0, 1, 1 }, 0.3, 0.3 },
        CurveCase { "zeroAndBelowGiveZero", CubicBezier::standard(), -0.5, 0 },
        CurveCase { "oneAndAboveGiveOne", CubicBezier::standard(), 1.5, 1 },
        CurveCase { "undefinedXGivesZero", CubicBezier::standard(), nan, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CubicBezier, DefaultIsTheStandardCurve)
{
    EXPECT_EQ(CubicBezier {}, CubicBezier::standard());
}

// X(u) = 0.5 + 4 (u - 0.5)^3 is flat at u = 0.5, so Newton started just beside it stops on a tiny slope
// and only bisection finds the answer (0.555 here, where Newton's start would give 0.5003). The solver's
// tolerance is on x, and X is shallow here, so the answer is good to about 1e-4.
TEST(CubicBezier, FlatSpotFallsBackToBisection)
{
    const CubicBezier curve { 1, 0, 0, 1 };
    const double x = 0.5002;
    const double u = 0.5 + std::cbrt((x - 0.5) / 4);
    const double expected = 3 * u * u - 2 * u * u * u;
    EXPECT_NEAR(curve.value(x), expected, 2e-4);
}

}
