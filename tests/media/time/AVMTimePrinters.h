// Readable test output for the time value types.
#pragma once

#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMRatio.h"
#include "media/time/AVMSecondsPerClockTicks.h"
#include "media/time/AVMTimeRange.h"

#include <ostream>

namespace pellix {

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must stay in the
// namespace of the types; inline lets several test sources include them.
inline void PrintTo(const AVMRatio& r, std::ostream* os)
{
    *os << "{" << r.numerator << ", " << r.denominator << "}";
}

// The flags are printed because two values can differ in nothing else.
inline void PrintTo(const AVMSecondsPerClockTicks& t, std::ostream* os)
{
    *os << "{" << t.seconds << ", " << t.clockTicks << ", flags " << t.flags << "}";
}

inline void PrintTo(const AVMTimeRange& r, std::ostream* os)
{
    *os << "{";
    PrintTo(r.timeBase, os);
    *os << ", " << r.start << ", " << r.duration << "}";
}

// Real seconds come before nominal seconds, as in the initialisers of the tests.
inline void PrintTo(const AVMFramesPerSeconds& f, std::ostream* os)
{
    *os << "{" << f.frames << ", " << f.realSeconds << ", " << f.nominalSeconds << "}";
}

} // namespace pellix
