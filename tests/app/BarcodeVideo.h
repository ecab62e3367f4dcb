// An ffmpeg source of test pictures that carry their frame number as a barcode of bright and dim
// green blocks across their middle (read back by ShownFrameNumber.h), on a dark blue ground.
#pragma once

#include <string>

namespace pellix::test {

// lavfi input text: `seconds` of 25 fps pictures, drawn at 320x180 and scaled without blending
// to the size ("1920:1080").
inline std::string barcodeVideo(int seconds, const std::string& size)
{
    const std::string bit = "mod(floor(N/pow(2\\,7-floor(8*X/W)))\\,2)";
    const std::string green = "if(between(Y\\,3*H/8\\,5*H/8-1)\\,40+180*" + bit + "\\,90)";
    return "color=c=black:size=320x180:rate=25:duration=" + std::to_string(seconds) + ",geq=r=40:g='" +
           green + "':b=150,scale=" + size + ":flags=neighbor";
}

} // namespace pellix::test
