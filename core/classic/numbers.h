// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuner's number rules: reals are evaluated with a 64-bit significand
// and rounded to single only where they are stored; integers are rounded
// halves to even; two values are held as 6-byte reals (40-bit significand,
// ties away from zero); every array index is checked; invalid operations,
// division by zero and overflow raise errors instead of going on silently.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace korvelo {

// Extended precision: the x87 80-bit format. The arithmetic of the pitch
// analysis and the needle is only reproducible with exactly 64 bits.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "Korvelo needs long double with a 64-bit significand (x86 extended precision)");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<float>::digits == 24,
              "Korvelo needs IEEE 754 single precision floats");

// The x87 unit's precision control decides whether Extended arithmetic is
// extended at all: at 53 or 24 bits every operation rounds its significand
// short. Which setting a thread starts with is the system's choice (a thread
// made by CreateThread on Windows starts at 53 bits). Each entry point of the
// analysis holds one of these, so its results never depend on the thread
// that computes them: it sets 64 bits where they are not set, and gives the
// caller's setting back at the end.
class ExtendedPrecision {
public:
    ExtendedPrecision() noexcept : m_saved(controlWord())
    {
        if ((m_saved & PrecisionMask) != Precision64)
            setControlWord(static_cast<std::uint16_t>((m_saved & ~PrecisionMask) | Precision64));
    }
    ~ExtendedPrecision()
    {
        if ((m_saved & PrecisionMask) != Precision64)
            setControlWord(m_saved);
    }
    ExtendedPrecision(const ExtendedPrecision&) = delete;
    ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

    // The significand bits the unit rounds to now: 24, 53 or 64.
    static int significandBits() noexcept
    {
        switch (controlWord() & PrecisionMask) {
        case Precision64:
            return 64;
        case Precision53:
            return 53;
        default:
            return 24;
        }
    }
    // Sets the unit's precision to 24, 53 or 64 bits (for tests that start
    // from another thread's setting).
    static void setSignificandBits(int bits) noexcept
    {
        const std::uint16_t field = bits == 64 ? Precision64 : bits == 53 ? Precision53 : 0;
        setControlWord(static_cast<std::uint16_t>((controlWord() & ~PrecisionMask) | field));
    }

private:
    static constexpr std::uint16_t PrecisionMask = 0x0300;
    static constexpr std::uint16_t Precision53 = 0x0200;
    static constexpr std::uint16_t Precision64 = 0x0300;

#if defined(__x86_64__) || defined(__i386__)
    static std::uint16_t controlWord() noexcept
    {
        std::uint16_t word = 0;
        __asm__ volatile("fnstcw %0" : "=m"(word));
        return word;
    }
    static void setControlWord(std::uint16_t word) noexcept { __asm__ volatile("fldcw %0" : : "m"(word)); }
#else
#error "Korvelo's Extended arithmetic needs the x87 unit"
#endif

    std::uint16_t m_saved;
};

// An index outside an array's declared bounds (raised before any access).
class RangeError : public std::out_of_range {
public:
    explicit RangeError(const std::string& what) : std::out_of_range(what) {}
};

// Invalid floating-point operation, division by zero or overflow.
class MathError : public std::domain_error {
public:
    explicit MathError(const std::string& what) : std::domain_error(what) {}
};

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), as an
// Extended. Independent of the current rounding mode. Non-finite input
// raises MathError.
Extended roundHalfEven(Extended x);

// roundHalfEven converted to a 32-bit signed integer; MathError when the
// rounded value does not fit.
std::int32_t roundToInt32(Extended x);

// The value a 6-byte real holds for x: the significand rounded to 40 bits,
// ties away from zero. Magnitudes below the format's smallest normal value
// become 0; values beyond its largest, and non-finite ones, raise MathError.
Extended roundToReal48(Extended x);

[[noreturn]] void throwSingleError(Extended x);

// x stored into a single: rounded to nearest, ties to even. An overflow to
// infinity or a NaN raises MathError. Inline: it sits in the transform's
// inner loop.
inline float toSingle(Extended x)
{
    const float f = static_cast<float>(x);
    // Also false for NaN; an infinite x becomes an infinite f.
    if (!(std::fabs(f) <= std::numeric_limits<float>::max())) [[unlikely]]
        throwSingleError(x);
    return f;
}

// a / b in extended precision; b == 0 raises MathError (0/0 included).
Extended checkedDivide(Extended a, Extended b);

// Raises MathError with `what` when x is not finite.
Extended checkFinite(Extended x, const char* what);

// Integer division truncating toward zero; division by zero and the one
// overflowing case (INT32_MIN / -1) raise MathError.
std::int32_t checkedIntDivide(std::int32_t a, std::int32_t b);

[[noreturn]] void throwRangeError(std::int64_t index, std::int64_t low, std::int64_t high);

// A fixed array with declared bounds Low..High (as in "array[0..8191]" or
// "array[1..11]"). Every access through operator[] is tested first; an
// index outside the bounds raises RangeError and touches nothing.
template <typename T, std::int64_t Low, std::int64_t High>
class RangeArray {
    static_assert(Low <= High, "empty range");

public:
    using value_type = T;
    static constexpr std::int64_t low = Low;
    static constexpr std::int64_t high = High;
    static constexpr std::size_t size = static_cast<std::size_t>(High - Low + 1);

    constexpr RangeArray() = default;
    constexpr explicit RangeArray(const std::array<T, size>& values) : m_data(values) {}

    T& operator[](std::int64_t index)
    {
        check(index);
        return m_data[static_cast<std::size_t>(index - Low)];
    }
    const T& operator[](std::int64_t index) const
    {
        check(index);
        return m_data[static_cast<std::size_t>(index - Low)];
    }

    void fill(const T& value) { m_data.fill(value); }
    const T* data() const { return m_data.data(); }
    // Unchecked: for loops whose bounds are fixed within the array's.
    T* data() { return m_data.data(); }

    static constexpr bool contains(std::int64_t index) { return index >= Low && index <= High; }

private:
    static void check(std::int64_t index)
    {
        if (!contains(index)) [[unlikely]]
            throwRangeError(index, Low, High);
    }

    std::array<T, size> m_data{};
};

} // namespace korvelo
