// Feeds a signal through the C++ half-band oversampler and anti-aliasing stage, for the test
// that holds the script's two copies of them to this one: fx_reference in.f64 out.f64
//
// The input is raw 64-bit floats. The output is, in this order: the two half-band tables (36
// and 8 values), then one value per input sample for each of: the oversampler with the identity,
// the oversampler around the odd curve's anti-aliasing at the FET amount (as the colour stage
// runs it), the oversampler around the square's, the odd curve's averaging alone (step) and its
// corrected form (flat) at the base rate.

#include <ObFx/Adaa.h>
#include <ObFx/Oversampler.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
std::vector<double> readAll (const char* name)
{
    std::vector<double> values;
    if (auto* f = std::fopen (name, "rb"))
    {
        double v = 0.0;
        while (std::fread (&v, sizeof v, 1, f) == 1)
            values.push_back (v);
        std::fclose (f);
    }
    return values;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return 1;
    const auto in = readAll (argv[1]);
    std::vector<double> out;
    for (const auto* table : { &ob::halfbandTable(), &ob::halfbandTable2() })
        out.insert (out.end(), table->begin(), table->end());

    const auto rt = std::sqrt (0.15);
    ob::Oversampler plain, odd, even;
    ob::Adaa<ob::OddCut> oddCurve, oddAlone, oddFlat;
    ob::Adaa<ob::Square> evenCurve;
    std::vector<double> streams[5];
    for (const auto v : in)
    {
        streams[0].push_back (plain.step (v, [] (double u) noexcept
                                          { return u; }));
        streams[1].push_back (odd.step (v, [&] (double u) noexcept
                                        { return oddCurve.flat (rt * u); })
                              / rt);
        streams[2].push_back (even.step (v, [&] (double u) noexcept
                                         { return evenCurve.flat (u); }));
        streams[3].push_back (oddAlone.step (v));
        streams[4].push_back (oddFlat.flat (v));
    }
    for (const auto& s : streams)
        out.insert (out.end(), s.begin(), s.end());

    auto* f = std::fopen (argv[2], "wb");
    if (f == nullptr)
        return 1;
    const auto written = std::fwrite (out.data(), sizeof (double), out.size(), f);
    std::fclose (f);
    return written == out.size() ? 0 : 1;
}
