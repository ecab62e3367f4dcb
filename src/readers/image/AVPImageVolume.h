// A numbered still-image sequence as one clip: the folder, the frame files in playing order (frame
// i is file i), optional audio and sidecar files, the first picture's size and the frame rate.
// Made once per load and read afterwards; the composition build may fill in a missing rate.
#pragma once

#include "base/Object.h"
#include "base/Size.h"
#include "media/model/AVMAtomicProperty.h"
#include "media/time/AVMVideoFrameRate.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pellix {

class AVPImageVolume : public Object {
public:
    using URLList = std::vector<std::filesystem::path>;

    // The five given properties set; nativeSize read from the first frame (zero when it cannot be
    // read or there are no frames); rate 0.
    static std::shared_ptr<AVPImageVolume> imageVolumeAtURL(const std::filesystem::path& volumeURL,
                                                            URLList videoFrameURLs,
                                                            URLList audioFileURLs = {},
                                                            const std::filesystem::path& xmlFile = {},
                                                            const std::string& volumeId = {});

    // Frame files with the pictures missing from a numbered run put back in their places: where two
    // neighbouring names differ only in their last number and numbers are skipped, the names of
    // the skipped numbers (same padding) are inserted. Such frames show the picture before them.
    static URLList frameURLsFillingNumberingGaps(const URLList& frameURLs);

    std::filesystem::path volumeURL() const { return volumeURL_.get(); }
    void setVolumeURL(std::filesystem::path url) { volumeURL_.set(std::move(url)); }
    std::string volumeId() const { return volumeId_.get(); }
    void setVolumeId(std::string id) { volumeId_.set(std::move(id)); }
    URLList rawFrameURLs() const { return rawFrameURLs_.get(); }
    void setRawFrameURLs(URLList urls) { rawFrameURLs_.set(std::move(urls)); }
    URLList audioFileURLs() const { return audioFileURLs_.get(); }
    void setAudioFileURLs(URLList urls) { audioFileURLs_.set(std::move(urls)); }
    std::filesystem::path xmlFileURL() const { return xmlFileURL_.get(); }
    void setXmlFileURL(std::filesystem::path url) { xmlFileURL_.set(std::move(url)); }
    Size nativeSize() const { return nativeSize_.get(); }
    void setNativeSize(Size size) { nativeSize_.set(size); }
    AVMVideoFrameRate videoFrameRate() const { return videoFrameRate_.get(); }
    void setVideoFrameRate(AVMVideoFrameRate rate) { videoFrameRate_.set(rate); }

private:
    AVMAtomicProperty<std::filesystem::path> volumeURL_;
    AVMAtomicProperty<std::string> volumeId_;
    AVMAtomicProperty<URLList> rawFrameURLs_;
    AVMAtomicProperty<URLList> audioFileURLs_;
    AVMAtomicProperty<std::filesystem::path> xmlFileURL_;
    AVMAtomicProperty<Size> nativeSize_;
    AVMAtomicProperty<AVMVideoFrameRate> videoFrameRate_{0};
};

} // namespace pellix
