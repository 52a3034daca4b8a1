#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <cmath>

namespace ob
{
namespace pairlanes
{
// The few operations a pair is built from: SSE2 on every x86-64 processor (and with every
// compiler there), two plain doubles elsewhere. Each is the IEEE operation lane by lane,
// correctly rounded, so a pair computes exactly what two doubles computed the same way do.
#if defined(__SSE2__) || defined(_M_X64)
using Bits = __m128d;
using MaskBits = __m128d;

inline Bits make (double a, double b) noexcept { return _mm_set_pd (b, a); }
inline Bits both (double v) noexcept { return _mm_set1_pd (v); }
inline double first (Bits v) noexcept { return _mm_cvtsd_f64 (v); }
inline double second (Bits v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
inline Bits add (Bits a, Bits b) noexcept { return _mm_add_pd (a, b); }
inline Bits sub (Bits a, Bits b) noexcept { return _mm_sub_pd (a, b); }
inline Bits mul (Bits a, Bits b) noexcept { return _mm_mul_pd (a, b); }
inline Bits div (Bits a, Bits b) noexcept { return _mm_div_pd (a, b); }
inline Bits sqrt (Bits v) noexcept { return _mm_sqrt_pd (v); }
inline Bits abs (Bits v) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), v); }
inline MaskBits greater (Bits a, Bits b) noexcept { return _mm_cmpgt_pd (a, b); }
/** Bit 0 set where the first lane is true, bit 1 where the second is. */
inline int lanesSet (MaskBits m) noexcept { return _mm_movemask_pd (m); }
inline Bits select (MaskBits m, Bits a, Bits b) noexcept { return _mm_or_pd (_mm_and_pd (m, a), _mm_andnot_pd (m, b)); }
#else
struct Bits
{
    double a, b;
};
struct MaskBits
{
    bool a, b;
};

inline Bits make (double a, double b) noexcept { return { a, b }; }
inline Bits both (double v) noexcept { return { v, v }; }
inline double first (Bits v) noexcept { return v.a; }
inline double second (Bits v) noexcept { return v.b; }
inline Bits add (Bits x, Bits y) noexcept { return { x.a + y.a, x.b + y.b }; }
inline Bits sub (Bits x, Bits y) noexcept { return { x.a - y.a, x.b - y.b }; }
inline Bits mul (Bits x, Bits y) noexcept { return { x.a * y.a, x.b * y.b }; }
inline Bits div (Bits x, Bits y) noexcept { return { x.a / y.a, x.b / y.b }; }
inline Bits sqrt (Bits v) noexcept { return { std::sqrt (v.a), std::sqrt (v.b) }; }
inline Bits abs (Bits v) noexcept { return { std::abs (v.a), std::abs (v.b) }; }
inline MaskBits greater (Bits x, Bits y) noexcept { return { x.a > y.a, x.b > y.b }; }
inline int lanesSet (MaskBits m) noexcept { return (m.a ? 1 : 0) | (m.b ? 2 : 0); }
inline Bits select (MaskBits m, Bits x, Bits y) noexcept { return { m.a ? x.a : y.a, m.b ? x.b : y.b }; }
#endif
} // namespace pairlanes

/** Two doubles that every operation treats lane by lane, held in one vector register where
    the processor has one: two channels run through one piece of code at the cost of one.

    A double converts to a pair with the value in both lanes, so that code written for either
    sample type reads the same (2.0 * v, 1.0 + u * u). The default pair is 0, 0. */
class DoublePair
{
public:
    /** A lane-wise truth value, from a comparison. */
    struct Mask
    {
        pairlanes::MaskBits bits;
    };

    DoublePair() noexcept : bits (pairlanes::both (0.0)) {}
    DoublePair (double v) noexcept : bits (pairlanes::both (v)) {}
    DoublePair (double a, double b) noexcept : bits (pairlanes::make (a, b)) {}

    double first() const noexcept { return pairlanes::first (bits); }
    double second() const noexcept { return pairlanes::second (bits); }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return DoublePair (pairlanes::add (a.bits, b.bits)); }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return DoublePair (pairlanes::sub (a.bits, b.bits)); }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return DoublePair (pairlanes::mul (a.bits, b.bits)); }
    friend DoublePair operator/ (DoublePair a, DoublePair b) noexcept { return DoublePair (pairlanes::div (a.bits, b.bits)); }
    DoublePair& operator+= (DoublePair b) noexcept { return *this = *this + b; }

    friend DoublePair sqrt (DoublePair v) noexcept { return DoublePair (pairlanes::sqrt (v.bits)); }
    friend DoublePair abs (DoublePair v) noexcept { return DoublePair (pairlanes::abs (v.bits)); }
    /** True in the lanes where a > b; false where either is not a number. */
    friend Mask operator> (DoublePair a, DoublePair b) noexcept { return { pairlanes::greater (a.bits, b.bits) }; }

    friend bool allOf (Mask m) noexcept { return pairlanes::lanesSet (m.bits) == 3; }
    friend bool anyOf (Mask m) noexcept { return pairlanes::lanesSet (m.bits) != 0; }
    /** a in the lanes where the mask is true, b in the others. */
    friend DoublePair select (Mask m, DoublePair a, DoublePair b) noexcept
    {
        return DoublePair (pairlanes::select (m.bits, a.bits, b.bits));
    }

private:
    explicit DoublePair (pairlanes::Bits b) noexcept : bits (b) {}

    pairlanes::Bits bits;
};

// What the same code does with one double, where a comparison gives a plain bool.
inline bool allOf (bool m) noexcept { return m; }
inline bool anyOf (bool m) noexcept { return m; }
inline double select (bool m, double a, double b) noexcept { return m ? a : b; }
} // namespace ob
