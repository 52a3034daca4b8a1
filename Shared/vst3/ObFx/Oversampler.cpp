#include "Oversampler.h"

#include <cmath>

namespace ob
{
namespace
{
/** Modified Bessel function of the first kind, order 0, by its power series with a fixed
    number of terms: for the arguments of these designs (at most 13) it has converged to double
    precision long before the 39th term, and a fixed count keeps the tables identical everywhere. */
double i0 (double x) noexcept
{
    double s = 1.0;
    double t = 1.0;
    for (int k = 1; k <= 39; ++k)
    {
        const double q = x / (2.0 * k);
        t = (q * q) * t;
        s = s + t;
    }
    return s;
}

template <size_t n>
std::array<DoublePair, n> inBothLanes (const std::vector<double>& taps)
{
    std::array<DoublePair, n> pairs;
    for (size_t t = 0; t < n; ++t)
        pairs[t] = taps[t];
    return pairs;
}
} // namespace

std::vector<double> halfband (int M, double beta)
{
    const int n = (M + 1) / 2;
    if (n <= 0)
        return {};

    constexpr double pi = 3.141592653589793;
    std::vector<double> c ((size_t) n, 0.0);
    double s = 0.0;
    for (int t = 0; t < n; ++t)
    {
        const double k = (double) (2 * t + 1);
        const double r = k / (M + 1);
        const double a = std::sqrt (1.0 - r * r) * beta;
        c[(size_t) t] = (std::sin (pi * k * 0.5) / (pi * k)) * i0 (a) / i0 (beta);
        s += c[(size_t) t];
    }

    const double g = 0.25 / s;
    for (auto& v : c)
        v *= g;
    return c;
}

// Function-local statics: built once on first use, thread-safe, and released at exit in the
// reverse order of building.
const std::vector<double>& halfbandTable()
{
    static const std::vector<double> table = halfband (HB_M, 10.5);
    return table;
}

const std::vector<double>& halfbandTable2()
{
    static const std::vector<double> table = halfband (HB2_M, 13.0);
    return table;
}

static_assert ((HB_M + 1) / 2 == HB_D && (HB2_M + 1) / 2 == HB2_D,
               "step reads exactly the stored half of each table");

template <>
const double* stage1Taps<double>()
{
    return halfbandTable().data();
}

template <>
const double* stage2Taps<double>()
{
    return halfbandTable2().data();
}

template <>
const DoublePair* stage1Taps<DoublePair>()
{
    static const auto table = inBothLanes<HB_D> (halfbandTable());
    return table.data();
}

template <>
const DoublePair* stage2Taps<DoublePair>()
{
    static const auto table = inBothLanes<HB2_D> (halfbandTable2());
    return table.data();
}
} // namespace ob
