// The camera-maker utilities that are an identity only: each is a class of its own with its
// entry of the maker table and its singleton. A maker utility that recognises something moves
// to a header of its own under its maker's folder.
#pragma once

#include "formats/HDFDecoderUtility.h"
#include "formats/HDFExternalAudioUtility.h"
#include "formats/HDFUtility.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"
#include "formats/makers/red/HDFRedONEUtility.h"
#include "formats/makers/red/HDFRedUtility.h"

namespace pellix {

// clang-format off
class HDFARRIRawUtility : public HDFMakerUtility<HDFARRIRawUtility, maker::kARRIRaw,
                                                 HDFRawImageSequenceUtility, HDFExternalAudioUtility> {};
class HDFAdobeCinemaDNGUtility : public HDFMakerUtility<HDFAdobeCinemaDNGUtility, maker::kAdobeCinemaDNG,
                                                        HDFRawImageSequenceUtility, HDFExternalAudioUtility> {};

// clang-format on

} // namespace pellix
