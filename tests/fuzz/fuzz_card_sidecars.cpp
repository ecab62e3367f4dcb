// Camera-card sidecars: the XDCAM clip XML's start LTC (XDCAM EX and JVC cards), the VariCam clip
// XML's tag lines, and the generic tag look-up the card and sequence readers share.
#include "formats/makers/panasonic/HDFPanasonicVaricamUtility.h"
#include "formats/makers/sony/HDFSonyXDCAMUtility.h"
#include "util/xml/KRVXmlUtility.h"

#include "FuzzScratch.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto sidecar = pellix::fuzz::writeInput("BPAV/CLPR/C0001/C0001M01.XML", data, size);
    const auto clip = sidecar.parent_path() / "C0001.MP4";
    const auto& xdcam = *pellix::HDFSonyXDCAMUtility::sharedInstance();
    (void)xdcam.bcdStartTimecodeForVideoFileAtURL(clip);
    (void)xdcam.metadataDictionaryForFileAtURL(clip);
    (void)pellix::HDFPanasonicVaricamUtility::clipXMLEntries(
            std::string(reinterpret_cast<const char*>(data), size));
    (void)pellix::KRVXmlUtility::findXmlTagInfo("<AspectRatio>", sidecar);
    return 0;
}
