// The identity of every camera-maker utility, in one table: name, display mask, native engine,
// maker bit and container family. Each utility class takes its entry from here; a reader family's
// recogniser takes its name from the family's (ReaderFamilyRecogniser).
#pragma once

#include "formats/HDFUtility.h"
#include "readers/ReaderFamily.h"

namespace pellix::maker {

// clang-format off
//                                              name                     display mask             engine maker format
inline constexpr HDFUtilityIdentity kARRIRaw          {ReaderFamilyRecogniser::kARRIRaw,   "ARRI Alexa Raw",        0, 1,   32};
// The maker values are single bits, one per maker, so a new maker needs a bit that no other row
// uses.
inline constexpr HDFUtilityIdentity kAdobeCinemaDNG   {ReaderFamilyRecogniser::kCinemaDNG, "Adobe CinemaDNG",       0, 256, 32};
inline constexpr HDFUtilityIdentity kCanonAVCHD       {"Canon AVCHD",           "Canon AVCHD",           2, 4,   4};
// Engine, maker and format are all 0 here, so a test of maker bits never matches this row; the
// Canon rows with a maker carry bit 4.
inline constexpr HDFUtilityIdentity kCanonEOS         {"Canon EOS",             "Canon EOS",             0, 0,   0};
inline constexpr HDFUtilityIdentity kCanonEOSCinema   {"Canon EOS Cinema",      "Canon EOS Cinema",      2, 4,   8};
// Name and display mask differ in this row, so neither can stand in for the other in a comparison.
inline constexpr HDFUtilityIdentity kCanonEOSConsumer {"Canon EOS Consumer",    "Canon EOS Digital SLR", 5, 4,   1};
// Shares engine, maker and format with Canon EOS Cinema; only the strings tell the two rows apart.
inline constexpr HDFUtilityIdentity kCanonXF          {"Canon XF",              "Canon XF",              2, 4,   8};
inline constexpr HDFUtilityIdentity kGoProHero        {"GoPro Hero",            "GoPro Hero",            5, 8,   1};
inline constexpr HDFUtilityIdentity kJVCProHD         {"JVC ProHD",             "JVC ProHD",             0, 0,   0};
// Both this row and the next show the same display mask as kJVCProHD but differ in name, engine
// and format, so the mask alone does not identify a JVC utility.
inline constexpr HDFUtilityIdentity kJVCProHDXDCAM    {"JVC XDCAM Utility",     "JVC ProHD",             2, 16,  16};
inline constexpr HDFUtilityIdentity kJVCProHDProRes   {"JVC QuickTime Utility", "JVC ProHD",             5, 16,  1};
inline constexpr HDFUtilityIdentity kPanasonicAVCCAM  {"Panasonic AVCCAM",      "Panasonic AVCCAM",      2, 32,  4};
inline constexpr HDFUtilityIdentity kPanasonicP2      {"Panasonic P2",          "Panasonic P2",          4, 32,  8};
inline constexpr HDFUtilityIdentity kPanasonicVaricam {"Panasonic VariCam",     "Panasonic VariCam",     2, 32,  8};
inline constexpr HDFUtilityIdentity kRed              {ReaderFamilyRecogniser::kRED,       "RED",                   4, 64,  1};
// The same numbers as kRed, so code that must separate the two has to look at the name, the mask
// or the class.
inline constexpr HDFUtilityIdentity kRedONE           {ReaderFamilyRecogniser::kREDOne,    "RED ONE",               4, 64,  1};
inline constexpr HDFUtilityIdentity kSonyNXCAM        {"Sony NXCAM",            "Sony NXCAM",            2, 128, 4};
inline constexpr HDFUtilityIdentity kSonyXAVCMXF      {"Sony XAVC",             "Sony XAVC",             2, 128, 8};
inline constexpr HDFUtilityIdentity kSonyXDCAMEx      {"Sony XDCAM Ex",         "Sony XDCAM Ex",         2, 128, 16};
// The format is 8 + 16, the values of the Sony XAVC and XDCAM Ex rows together. Test it with a bit
// mask: comparing for equality with 8 or 16 would miss this row.
inline constexpr HDFUtilityIdentity kSonyXDCAMHD      {"Sony XDCAM HD",         "Sony XDCAM HD",         2, 128, 24};
// clang-format on

} // namespace pellix::maker
