// The decoders of a reader that decodes frame files on the workers of an AVMOrderedFrameDecoder:
// one per worker (worker i decodes with decoder i only, so no decoder serves two threads at once)
// and one more for still pictures at full size, used by one caller at a time. A decoder answers
// decodedFrameRegistryForFrameURLs(urls, settings) with a registry of pictures by file (or
// nothing), on the calling thread, whose pictures are AVMImage.
#pragma once

#include "base/Dictionary.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pellix {

class AVMImage;

template <class Decoder>
class AVMWorkerDecoders {
public:
    using DecoderRef = std::shared_ptr<Decoder>;
    using Image = std::shared_ptr<AVMImage>;

    // `count` decoders, each made by `make`.
    void fill(size_t count, const std::function<DecoderRef()>& make)
    {
        std::vector<DecoderRef> made;
        for (size_t i = 0; i < count; ++i) {
            made.push_back(make());
        }
        set(std::move(made));
    }
    void set(std::vector<DecoderRef> decoders)
    {
        std::lock_guard lock(mutex_);
        decoders_ = std::move(decoders);
    }
    std::vector<DecoderRef> all() const
    {
        std::lock_guard lock(mutex_);
        return decoders_;
    }
    size_t size() const
    {
        std::lock_guard lock(mutex_);
        return decoders_.size();
    }
    // The worker's decoder; null past the end.
    DecoderRef forWorker(size_t worker) const
    {
        std::lock_guard lock(mutex_);
        return worker < decoders_.size() ? decoders_[worker] : nullptr;
    }
    // The file's picture made by the worker's decoder; null when it did not decode.
    Image imageOnWorker(size_t worker, const std::filesystem::path& url, const Dictionary* settings) const
    {
        return imageOf(forWorker(worker), url, settings);
    }

    void setStillDecoder(DecoderRef decoder)
    {
        std::lock_guard lock(stillMutex_);
        still_ = std::move(decoder);
    }
    // The file's picture made by the still-picture decoder, one call at a time; null when it did
    // not decode or there is no such decoder.
    Image stillImage(const std::filesystem::path& url, const Dictionary* settings) const
    {
        std::lock_guard lock(stillMutex_);
        return imageOf(still_, url, settings);
    }

    // The file's picture made by the decoder on the calling thread; null without a decoder or
    // when the file did not decode.
    static Image imageOf(const DecoderRef& decoder, const std::filesystem::path& url,
                         const Dictionary* settings)
    {
        if (!decoder) {
            return nullptr;
        }
        return entry(decoder->decodedFrameRegistryForFrameURLs({url}, settings), url);
    }

    // The byte size of the first frame file; 0 without frames or when it cannot be read.
    static uint64_t firstFileBytes(const std::vector<std::filesystem::path>& frames)
    {
        std::error_code error;
        const auto bytes = frames.empty() ? 0 : std::filesystem::file_size(frames.front(), error);
        return error ? 0 : uint64_t(bytes);
    }

private:
    template <class Registry>
    static Image entry(const Registry& registry, const std::filesystem::path& url)
    {
        const auto found = registry.find(url);
        return found == registry.end() ? nullptr : found->second;
    }
    template <class Registry>
    static Image entry(const std::optional<Registry>& registry, const std::filesystem::path& url)
    {
        return registry ? entry(*registry, url) : nullptr;
    }

    mutable std::mutex mutex_; // guards decoders_
    std::vector<DecoderRef> decoders_;
    mutable std::mutex stillMutex_; // guards still_ and its use
    DecoderRef still_;
};

} // namespace pellix
