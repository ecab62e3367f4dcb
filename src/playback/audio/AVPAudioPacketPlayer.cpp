/*
 * Joins one output stream to a data source. The stream's callback wraps its sample memory in a
 * one-buffer list, stamps it and passes it to renderAudioCallback, which has the source fill it or
 * silences it. Level changes take another path: a setter stores its value, then the combined level
 * is sent to the stream under levelMutex_, which opening and closing the output hold too.
 */
#include "playback/audio/AVPAudioPacketPlayer.h"

#include "base/Log.h"
#include "media/audio/AVMAudioConversions.h"
#include "playback/AVPPlaybackFoundation.h"
#include "playback/audio/PulseOutputStream.h"

#include <algorithm>

namespace pellix {

AVPAudioPacketPlayer::AVPAudioPacketPlayer()
    : audioStreamDescription_(AVMAudioConversions::canonicalOSXAudioStreamDescription()),
      audioOutputDescription_(AVMAudioConversions::canonicalOSXAudioStreamDescription())
{
}

AVPAudioPacketPlayer::~AVPAudioPacketPlayer()
{
    // Does nothing more when a subclass has already closed the output in its own destructor.
    closeOutput();
}

AVMAudioStreamAdvancedDescription AVPAudioPacketPlayer::defaultPlayerAdvancedStreamDescription()
{
    return AVMAudioConversions::canonicalCoreAudioAdvancedAudioStreamDescription();
}

void AVPAudioPacketPlayer::adoptDescriptions(const AudioStreamBasicDescription& stream,
                                             const AVMAudioWordBasicDescription& word)
{
    audioStreamDescription_ = stream;
    wordDescriptionOfDataToPlay_ = word;
    // Stays at 1.0 when the output description has no frame size, which would otherwise be the
    // divisor.
    streamToOutputBytesPerFrameRatio_ =
            audioOutputDescription_.mBytesPerFrame == 0
                    ? 1.0
                    : double(stream.mBytesPerFrame) / audioOutputDescription_.mBytesPerFrame;
}

void AVPAudioPacketPlayer::openOutput(std::shared_ptr<PulseConnection> connection,
                                      PulseOutputStream::Placement placement)
{
    // A level set from another thread during the open waits here, then reaches the new stream.
    std::lock_guard lock(levelMutex_);
    connection_ = std::move(connection);
    // Set first: the stream may render before open returns, at the level it is opened with.
    outputAppliesLevel_.store(true);
    output_ = PulseOutputStream::open(
            connection_, "audio channel",
            [this](float* samples, uint32_t frames, int64_t hostTimeNs) {
                AVMAudioBuffer buffer{1, frames * uint32_t(sizeof(float)), samples};
                AVMAudioBufferList list{1, &buffer};
                // The stamp counts the samples before this render: with renders of 480 frames, the
                // first carries 0 and the second 480.
                const AVMAudioTimeStamp stamp{hostTimeNs, double(samplesRendered_)};
                samplesRendered_ += frames;
                renderAudioCallback(list, stamp, frames);
            },
            std::move(placement), outputLevel());
    configured_.store(output_ != nullptr);
    // Taken back when the open failed, as no stream is there to apply gain and mute.
    outputAppliesLevel_.store(output_ != nullptr);
}

void AVPAudioPacketPlayer::closeOutput()
{
    std::lock_guard lock(levelMutex_);
    output_.reset();
}

PulseOutputStream::Level AVPAudioPacketPlayer::outputLevel() const
{
    // The gain is capped at 1 before multiplying: a level of 0.5 with a gain of 2.0 gives 0.5.
    // Callers already hold levelMutex_, which can't be locked twice, so this must not take it.
    return {outputVolumeLevel_.load() * std::clamp(audioVolume(), 0.0, 1.0), silencePlayback()};
}

void AVPAudioPacketPlayer::applyOutputLevel()
{
    std::lock_guard lock(levelMutex_);
    if (output_) {
        output_->setLevel(outputLevel());
    }
}

void AVPAudioPacketPlayer::invokeRenderCallback()
{
    if (output_ && !output_->start()) {
        logLine("audio rendering failed to begin");
    }
}

void AVPAudioPacketPlayer::haltRenderCallback()
{
    if (output_) {
        output_->stop();
    }
}

int64_t AVPAudioPacketPlayer::holdDeepOutputBuffer(bool deep)
{
    return output_ ? output_->holdDeepBuffer(deep) : 0;
}

void AVPAudioPacketPlayer::modifyVolumeLevel(double level)
{
    outputVolumeLevel_.store(std::clamp(level, 0.0, 1.0));
    applyOutputLevel();
}

void AVPAudioPacketPlayer::setAudioVolume(double gain)
{
    // Stored before applying, since outputLevel reads the gain back.
    AVPAudioPlayer::setAudioVolume(gain);
    applyOutputLevel();
}

void AVPAudioPacketPlayer::setSilencePlayback(bool silence)
{
    AVPAudioPlayer::setSilencePlayback(silence);
    applyOutputLevel();
}

std::shared_ptr<AVMAudioPlaybackDataSource> AVPAudioPacketPlayer::dataSource() const
{
    if (ownSource_) {
        return std::dynamic_pointer_cast<AVMAudioPlaybackDataSource>(
                std::const_pointer_cast<AVPPlayer>(shared_from_this()));
    }
    // Null once the source is gone, as only a weak reference is kept.
    return dataSource_.get().lock();
}

void AVPAudioPacketPlayer::setDataSource(const std::shared_ptr<AVMAudioPlaybackDataSource>& dataSource)
{
    dataSource_.set(dataSource);
}

void AVPAudioPacketPlayer::renderAudioCallback(AVMAudioBufferList& buffers,
                                               const AVMAudioTimeStamp& timeStamp, uint32_t frames)
{
    cachedBusNumber_.store(0);
    // The player itself is used by pointer: it outlives every render of its output.
    std::shared_ptr<AVMAudioPlaybackDataSource> held;
    AVMAudioPlaybackDataSource* source = ownSource_;
    if (!source) {
        // The strong reference keeps an outside source alive until this render is done.
        held = dataSource_.get().lock();
        source = held.get();
    }
    if (source && !source->suppressPlayback()) {
        source->populateAudioDataBuffers(buffers, timeStamp, frames);
        return;
    }
    AVPPlaybackFoundation::silenceAllAudioBuffersInList(&buffers, frames);
}

} // namespace pellix
