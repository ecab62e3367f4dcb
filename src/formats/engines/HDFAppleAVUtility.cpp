/*
 * Answers questions about a file by opening it as an HDFPlatformMovie and looking at its probe:
 * which tracks it has, which node type it is and whether its sound can be read. A movie that is
 * not ok gives false or kHDFNodeTypeNone. Each question opens the movie again and closes it before
 * a handler runs, so no open file is shared between calls. Handlers are called before the method
 * returns, except that posters are passed on to the FFmpeg utility. The start timecode is taken
 * from the metadata dictionary instead of a probe.
 */
#include "formats/engines/HDFAppleAVUtility.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/HDFSharedInstance.h"
#include "formats/HDFStartTimecodeText.h"
#include "formats/engines/HDFFFmpegUtility.h"
#include "formats/engines/HDFPlatformMovie.h"
#include "media/image/AVMImage.h"
#include "readers/ReaderFamily.h"
#include "readers/ffmpeg/FFMFileProbe.h"

namespace pellix {

HDFAppleAVUtility::HDFAppleAVUtility()
{
    setIdentity(ReaderFamilyRecogniser::kPlatform, "Apple QuickTime", 5, 0, 1);
}

// Makes a new object on each call, unlike sharedInstance.
std::shared_ptr<HDFAppleAVUtility> HDFAppleAVUtility::utility()
{
    return std::make_shared<HDFAppleAVUtility>();
}

std::shared_ptr<HDFAppleAVUtility> HDFAppleAVUtility::sharedInstance()
{
    return hdfSharedInstance<HDFAppleAVUtility>();
}

Dictionary HDFAppleAVUtility::defaultVideoReaderOutputSettings()
{
    Dictionary settings;
    settings.set("PixelFormatType", uint64_t(32));
    settings.set("IOSurfaceProperties", Dictionary{});
    return settings;
}

bool HDFAppleAVUtility::fileAtURLHasVideoTrack(const HDFURL& url) const
{
    const HDFPlatformMovie movie(url);
    return movie.ok() && movie.probe().firstVideoStream();
}

bool HDFAppleAVUtility::fileAtURLHasAudioTrack(const HDFURL& url) const
{
    const HDFPlatformMovie movie(url);
    return movie.ok() && movie.probe().firstAudioStream();
}

void HDFAppleAVUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                               HDFNodeTypeHandler handler) const
{
    discoverFormatNodeTypeOfItemAtURL(url, std::move(handler));
}

HDFNodeType HDFAppleAVUtility::nodeTypeOfMovie(const FFMFileProbe& probe)
{
    if (const AVStream* video = probe.firstVideoStream())
        return FFMFileProbe::sampleDescriptionCode(video) != 0 ? kHDFNodeTypePlayableVideoFile
                                                               : kHDFNodeTypeNone;
    // Reached only when there is no video stream: a movie whose video lacks a sample description
    // is not offered as audio.
    const AVStream* audio = probe.firstAudioStream();
    return audio && HDFPlatformMovie::canReadTrack(audio) ? kHDFNodeTypeAudioFile : kHDFNodeTypeNone;
}

HDFNodeType HDFAppleAVUtility::nodeTypeOfFileAtURL(const HDFURL& url) const
{
    const HDFPlatformMovie movie(url);
    return movie.ok() ? nodeTypeOfMovie(movie.probe()) : kHDFNodeTypeNone;
}

void HDFAppleAVUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const
{
    const HDFNodeType nodeType = nodeTypeOfFileAtURL(url);
    if (handler)
        handler(nodeType);
}

void HDFAppleAVUtility::determineIfFileAtURLHasAudio(const HDFURL& url, HDFBoolHandler handler) const
{
    // The inner block closes the movie before the handler runs, so the handler does not find the
    // file still held open by this call.
    bool hasAudio = false;
    {
        const HDFPlatformMovie movie(url);
        const AVStream* audio = movie.ok() ? movie.probe().firstAudioStream() : nullptr;
        hasAudio = audio && HDFPlatformMovie::canReadTrack(audio);
    }
    if (handler)
        handler(hasAudio);
}

AVMBCDTimecode HDFAppleAVUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    const Dictionary metadata = metadataDictionaryForFileAtURL(url);
    const auto text = metadata.string(kHDFMediaMetadataTextualStartTimecode);
    const Value* rate = metadata.find(kHDFMediaMetadataFrameRate);
    // Either entry may hold a text in place of a real value: the unknown marker for the timecode,
    // or any string for the rate. Both must be ruled out before the rate is read as a number.
    if (!text || *text == kHDFMetadataValueUnknown || !rate || rate->string())
        return kInvalidBCDTimecode;
    return HDFStartTimecodeText::bcdStartTimecode(*text, AVMVideoFrameRate(rate->unsignedIntegerValue()),
                                                  url);
}

void HDFAppleAVUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const
{
    if (!handler)
        return;
    // A file this probe does not claim gets an empty image at once, and FFmpeg is not asked even
    // if it could decode the file.
    if (!fileAtURLHasVideoTrack(url)) {
        handler(std::make_shared<AVMImage>());
        return;
    }
    // The handler is captured by copy, so it stays valid if the reply comes after this method has
    // returned.
    HDFFFmpegUtility::sharedInstance()->asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            url, maximumImageWidth, [handler](std::shared_ptr<AVMImage> image) {
                handler(image ? std::move(image) : std::make_shared<AVMImage>());
            });
}

// Judges by opening the file, not by its extension; a movie with sound only gives false.
bool HDFAppleAVUtility::pathSeemsToBeQuickTimeCompliant(const std::string& path) const
{
    return fileAtURLHasVideoTrack(path);
}

} // namespace pellix
