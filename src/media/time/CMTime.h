// The platform media time: a signed rational time value/timescale and a range of two such times.
// Only what the time-range conversions and the frame-rate code need of it.
#pragma once

#include <cstdint>

namespace pellix {

inline constexpr uint32_t kCMTimeFlags_Valid = 1u;

struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;
};

struct CMTimeRange {
    CMTime start;
    CMTime duration;
};

// {value, timescale}; valid when the timescale is positive.
CMTime CMTimeMake(int64_t value, int32_t timescale);
// seconds × timescale rounded to the nearest value (saturated to the signed 64-bit range;
// NaN or a timescale <= 0 give an invalid time of value 0).
CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale);
CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);

} // namespace pellix
