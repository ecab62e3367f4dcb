// The camera-maker utilities, each from the header of its own under its maker's folder.
#pragma once

#include "formats/HDFDecoderUtility.h"
#include "formats/HDFExternalAudioUtility.h"
#include "formats/HDFUtility.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"
#include "formats/makers/adobe/HDFAdobeCinemaDNGUtility.h"
#include "formats/makers/arri/HDFARRIRawUtility.h"
#include "formats/makers/red/HDFRedONEUtility.h"
#include "formats/makers/red/HDFRedUtility.h"
