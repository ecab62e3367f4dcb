// The camera-maker utilities that are an identity only: each is a class of its own with its
// entry of the maker table and its singleton. A maker utility that recognises something moves
// to a header of its own under its maker's folder.
#pragma once

#include "formats/HDFDecoderUtility.h"
#include "formats/HDFExternalAudioUtility.h"
#include "formats/HDFUtility.h"
#include "formats/digital/HDFAVCHDUtility.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

// clang-format off
class HDFARRIRawUtility : public HDFMakerUtility<HDFARRIRawUtility, maker::kARRIRaw,
                                                 HDFRawImageSequenceUtility, HDFExternalAudioUtility> {};
class HDFAdobeCinemaDNGUtility : public HDFMakerUtility<HDFAdobeCinemaDNGUtility, maker::kAdobeCinemaDNG,
                                                        HDFRawImageSequenceUtility, HDFExternalAudioUtility> {};

class HDFCanonAVCHDUtility : public HDFMakerUtility<HDFCanonAVCHDUtility, maker::kCanonAVCHD, HDFAVCHDUtility> {};
class HDFCanonXFUtility : public HDFMakerUtility<HDFCanonXFUtility, maker::kCanonXF> {};
// The common base of the EOS utilities has no singleton of its own: sharedInstance is HDFUtility's.
class HDFCanonEOSUtility : public HDFUtility {
public:
    HDFCanonEOSUtility() { setIdentity(maker::kCanonEOS); }
};
class HDFCanonEOSCinemaUtility : public HDFMakerUtility<HDFCanonEOSCinemaUtility, maker::kCanonEOSCinema,
                                                        HDFCanonEOSUtility> {};
class HDFCanonEOSConsumerUtility : public HDFMakerUtility<HDFCanonEOSConsumerUtility, maker::kCanonEOSConsumer,
                                                          HDFCanonEOSUtility> {};

class HDFGoProHeroUtility : public HDFMakerUtility<HDFGoProHeroUtility, maker::kGoProHero> {};

class HDFJVCProHDUtility : public HDFMakerUtility<HDFJVCProHDUtility, maker::kJVCProHD> {};
class HDFJVCProHDXDCAMUtility : public HDFMakerUtility<HDFJVCProHDXDCAMUtility, maker::kJVCProHDXDCAM,
                                                       HDFJVCProHDUtility> {};
class HDFJVCProHDProResUtility : public HDFMakerUtility<HDFJVCProHDProResUtility, maker::kJVCProHDProRes,
                                                        HDFJVCProHDUtility> {};

class HDFPanasonicAVCCAMUtility : public HDFMakerUtility<HDFPanasonicAVCCAMUtility, maker::kPanasonicAVCCAM,
                                                         HDFAVCHDUtility> {};
class HDFPanasonicP2Utility : public HDFMakerUtility<HDFPanasonicP2Utility, maker::kPanasonicP2, HDFUtility,
                                                     HDFExternalAudioUtility> {};
class HDFPanasonicVaricamUtility : public HDFMakerUtility<HDFPanasonicVaricamUtility, maker::kPanasonicVaricam> {};

class HDFRedUtility : public HDFMakerUtility<HDFRedUtility, maker::kRed, HDFUtility, HDFDecoderUtility> {};
class HDFRedONEUtility : public HDFMakerUtility<HDFRedONEUtility, maker::kRedONE, HDFRedUtility> {};

class HDFSonyNXCAMUtility : public HDFMakerUtility<HDFSonyNXCAMUtility, maker::kSonyNXCAM, HDFAVCHDUtility> {};
class HDFSonyXAVCMXFUtility : public HDFMakerUtility<HDFSonyXAVCMXFUtility, maker::kSonyXAVCMXF> {};
class HDFSonyXDCAMExUtility : public HDFMakerUtility<HDFSonyXDCAMExUtility, maker::kSonyXDCAMEx> {};
class HDFSonyXDCAMHDUtility : public HDFMakerUtility<HDFSonyXDCAMHDUtility, maker::kSonyXDCAMHD> {};
// clang-format on

} // namespace pellix
