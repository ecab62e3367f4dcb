#include "app/PXPPlaybackItem.h"

#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "media/io/AVMOptionKeys.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace pellix {

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

PXPLoadOptions PXPPlaybackItem::readLoadOptions(const Dictionary* metadata)
{
    PXPLoadOptions options;
    if (!metadata)
        return options;
    if (auto lut = metadata->path(kAVMColorTransformerKey)) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(*lut, ec))
            options.lutPath = *lut;
        else
            logf("LUT file {} not found; playing without it", lut->string());
    }
    options.gpuAcceleration = metadata->boolValue(kAVMUseGPUAccelerationKey, true);
    options.loopPlayback = metadata->find(kAVMLoopPlaybackKey);
    options.scaleFactor = metadata->find(kAVMScaleFactorKey);
    options.playbackSizing = metadata->find(kAVMPlaybackSizingKey);
    options.timeDisplay = metadata->find(kAVMTimeDisplayTypeKey);
    return options;
}

HDFUtilityRef PXPPlaybackItem::utilityNamed(const HDFUtilityList& utilities,
                                            const std::optional<std::string>& name)
{
    HDFUtilityRef found;
    if (!name)
        return found;
    for (const auto& utility : utilities)
        if (utility && equalIgnoringCase(utility->name(), *name))
            found = utility;
    return found;
}

List PXPPlaybackItem::audioFilePaths(const Value* audioURLs)
{
    List paths;
    const List* list = audioURLs ? audioURLs->list() : nullptr;
    if (!list)
        return paths;
    for (const Value& entry : *list) {
        // One-entry dictionary: the same reading of paths and file URIs as every option.
        const Dictionary holder{{"path", entry}};
        if (auto path = holder.path("path"); path && !path->empty())
            paths.emplace_back(*path);
        else
            logf("audio file entry is not a file path; skipped");
    }
    return paths;
}

Dictionary PXPPlaybackItem::playbackItem(const std::filesystem::path& clip, const Dictionary* metadata,
                                         const PXPLoadOptions& options, const HDFUtilityList& utilities,
                                         const std::shared_ptr<CCFColorTransformer>& colorTransformer)
{
    if (metadata && metadata->empty())
        metadata = nullptr;
    Dictionary item;
    item.set(kPXPVideoURLKey, clip);
    item.set(kPXPAudioURLsKey, audioFilePaths(metadata ? metadata->find(kPXPAudioURLsKey) : nullptr));
    if (metadata)
        item.set(kPXPMetadataKey, *metadata);
    item.set(kAVMUseGPUAccelerationKey, options.gpuAcceleration);
    item.set(kAVMConfigureForVideoPlaybackKey, true);
    const auto decoderName = metadata ? metadata->string(kPXPDecoderUtilityNameKey) : std::nullopt;
    const auto formatName = metadata ? metadata->string(kPXPFormatUtilityNameKey) : std::nullopt;
    if (auto playback = utilityNamed(utilities, decoderName))
        item.set(kPXPPlaybackUtilityKey, playback);
    if (auto media = utilityNamed(utilities, formatName))
        item.set(kPXPMediaUtilityKey, media);
    if (colorTransformer)
        item.set(kAVMColorTransformerKey, colorTransformer);
    const std::pair<const char*, const Value*> passedOn[] = {{kAVMScaleFactorKey, options.scaleFactor},
                                                             {kAVMPlaybackSizingKey, options.playbackSizing},
                                                             {kAVMTimeDisplayTypeKey, options.timeDisplay},
                                                             {kAVMLoopPlaybackKey, options.loopPlayback}};
    for (const auto& [key, value] : passedOn)
        if (value)
            item.set(key, *value);
    return item;
}

} // namespace pellix
