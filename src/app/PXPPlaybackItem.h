// The playback-item dictionary built for every load request: the clip, its external audio, the
// parent's metadata and choices, the decoder and format utilities named in the metadata, and
// the colour transformer in use. It is handed whole to the composition player.
#pragma once

#include "base/Dictionary.h"
#include "formats/HDFUtility.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pellix {

class CCFColorTransformer;

inline constexpr char kPXPVideoURLKey[] = "videoURL";
inline constexpr char kPXPAudioURLsKey[] = "audioURLs";
inline constexpr char kPXPMetadataKey[] = "metadata";
inline constexpr char kPXPPlaybackUtilityKey[] = "playbackUtility";
inline constexpr char kPXPMediaUtilityKey[] = "mediaUtility";
inline constexpr char kPXPDecoderUtilityNameKey[] = "Decoder Utility";
inline constexpr char kPXPFormatUtilityNameKey[] = "Format Utility";

// What a load reads from the parent's metadata before the item is built.
struct PXPLoadOptions {
    // Kept only when a file exists there.
    std::optional<std::filesystem::path> lutPath;
    bool gpuAcceleration = true;
    const Value* loopPlayback = nullptr;
    const Value* scaleFactor = nullptr;
    const Value* playbackSizing = nullptr;
    const Value* timeDisplay = nullptr;
};

class PXPPlaybackItem {
public:
    // The values point into `metadata`, which must outlive the options.
    static PXPLoadOptions readLoadOptions(const Dictionary* metadata);

    // The item of a parent's request; `metadata` null or empty means none was sent.
    static Dictionary playbackItem(const std::filesystem::path& clip, const Dictionary* metadata,
                                   const PXPLoadOptions& options, const HDFUtilityList& utilities,
                                   const std::shared_ptr<CCFColorTransformer>& colorTransformer);

    // The last utility of the list whose name equals `name` ignoring case; null for none.
    static HDFUtilityRef utilityNamed(const HDFUtilityList& utilities,
                                      const std::optional<std::string>& name);

    // The clip's file paths listed under "audioURLs" (paths or file URIs); others are skipped.
    static List audioFilePaths(const Value* audioURLs);
};

} // namespace pellix
