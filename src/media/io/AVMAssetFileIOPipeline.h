// An asset pipeline over a file or folder: builds a reader per track and configures it from that
// file. Reader libraries derive from it to choose their asset, track pipeline class and fill
// behaviour; the class builder makes the track pipelines of every clip played, with their
// channel frame limits.
//
// Class operations a subclass changes are virtual members; the static builders take the class
// to act for as their template argument (Self), and make a throw-away instance of it to ask.
#pragma once

#include "media/io/AVMAssetIOPipeline.h"
#include "media/io/AVMReaderOptions.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVMAssetTrack;

class AVMAssetFileIOPipeline : public AVMAssetIOPipeline {
public:
    using TrackList = std::vector<std::shared_ptr<AVMAssetTrack>>;
    using Options = AVMReaderOptions;
    using TrackPipelinesCompletion = std::function<void(TrackPipelines)>;

    // A new, unbuilt pipeline of class Self for the file (and an optional output location).
    template <class Self = AVMAssetFileIOPipeline>
    static std::shared_ptr<Self> pipelineForMediaFileAtURL(const std::filesystem::path& inputFileURL,
                                                           const std::filesystem::path& outputFileURL = {})
    {
        auto pipeline = std::make_shared<Self>();
        pipeline->setInputFileURL(inputFileURL);
        pipeline->setOutputFileURL(outputFileURL);
        return pipeline;
    }

    // One track pipeline of Self's stub class, its reader configured with the file and options; no limit.
    template <class Self = AVMAssetFileIOPipeline>
    static std::shared_ptr<AVMAssetTrackIOPipeline>
    trackPipelineForAssetTrack(const std::shared_ptr<AVMAssetTrack>& track, const std::filesystem::path& url,
                               const Options& options)
    {
        return configuredTrackPipeline(*std::make_shared<Self>(), track, url, options);
    }

    // On the global queue: a configured track pipeline per track, in order, each with its channel
    // frame limit (video: seconds to buffer x frames / realSeconds of the natural rate, the seconds
    // from "secondsToBufferKey" or 3; audio 1000; other media none); then the completion
    // (optional) with the pipelines, from the global queue. Returns at once.
    template <class Self = AVMAssetFileIOPipeline>
    static void asynchronuslyBuildTrackPipelinesForAssetTracks(TrackList tracks, std::filesystem::path url,
                                                               Options options,
                                                               TrackPipelinesCompletion completion)
    {
        buildTrackPipelinesAsynchronously(std::make_shared<Self>(), std::move(tracks), std::move(url),
                                          std::move(options), std::move(completion));
    }
    template <class Self = AVMAssetFileIOPipeline>
    static void asynchronuslyBuildTrackPipelinesForAssetTracks(TrackList tracks, std::filesystem::path url,
                                                               TrackPipelinesCompletion completion)
    {
        asynchronuslyBuildTrackPipelinesForAssetTracks<Self>(std::move(tracks), std::move(url), std::nullopt,
                                                             std::move(completion));
    }

    // The class builder for this pipeline's own class, for callers that hold a pipeline rather than
    // know its class. The pipeline must be owned by a shared_ptr.
    void asynchronuslyBuildTrackPipelines(TrackList tracks, std::filesystem::path url, Options options,
                                          TrackPipelinesCompletion completion) const;

    // The channel frame limit the class builder gives a track.
    static uint64_t channelFrameLimitForTrack(const AVMAssetTrack& track, const Options& options);

    std::filesystem::path inputFileURL() const { return inputFileURL_.get(); }
    void setInputFileURL(std::filesystem::path url) { inputFileURL_.set(std::move(url)); }
    // Empty when none was given.
    std::filesystem::path outputFileURL() const { return outputFileURL_.get(); }
    void setOutputFileURL(std::filesystem::path url) { outputFileURL_.set(std::move(url)); }

    // The asset read from the file; none in the base.
    virtual std::shared_ptr<AVMAsset> assetForMediaFileAtURL(const std::filesystem::path& url) const;
    // A fresh track pipeline of the class the class builders use.
    virtual std::shared_ptr<AVMAssetTrackIOPipeline> trackIOPipelineStub() const;
    // A fresh track pipeline of the class the instance build uses.
    virtual std::shared_ptr<AVMAssetTrackIOPipeline> defaultTrackIOPipeline() const;

    // Sets the asset at once; on the global queue makes a track pipeline and reader per track, sets
    // them, configures every reader with the input file, and calls the completion (optional) once
    // every reader has reported (at once when there are no tracks).
    void buildPipelineAsynchronouslyForAsset(const std::shared_ptr<AVMAsset>& asset,
                                             std::function<void()> completion) override;

private:
    static std::shared_ptr<AVMAssetTrackIOPipeline>
    configuredTrackPipeline(const AVMAssetFileIOPipeline& self, const std::shared_ptr<AVMAssetTrack>& track,
                            const std::filesystem::path& url, const Options& options);
    static void buildTrackPipelinesAsynchronously(std::shared_ptr<const AVMAssetFileIOPipeline> self,
                                                  TrackList tracks, std::filesystem::path url,
                                                  Options options, TrackPipelinesCompletion completion);
    void configureReaders(std::function<void()> completion);

    AVMAtomicProperty<std::filesystem::path> inputFileURL_;
    AVMAtomicProperty<std::filesystem::path> outputFileURL_;
};

} // namespace pellix
