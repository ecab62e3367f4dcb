// The playback item of one load: the clip, its external audio, the clip metadata, the parent's
// choices, the decoder and format utilities and the load's own colour transformer. Built in one
// place per kind of request; it becomes the composition player's option dictionary once, when it
// is handed to the engine, and its transformer goes to the engine's configure call, typed.
#pragma once

#include "app/PXPPlayerChoice.h"
#include "base/Dictionary.h"
#include "formats/HDFUtility.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class CCFColorTransformer;

inline constexpr char kPXPVideoURLKey[] = "videoURL";
inline constexpr char kPXPAudioURLsKey[] = "audioURLs";
inline constexpr char kPXPMetadataKey[] = "metadata";
inline constexpr char kPXPPlaybackUtilityKey[] = "playbackUtility";
inline constexpr char kPXPMediaUtilityKey[] = "mediaUtility";
inline constexpr char kPXPDecoderUtilityNameKey[] = "Decoder Utility";
inline constexpr char kPXPFormatUtilityNameKey[] = "Format Utility";

// What the player's own recognition of a clip found (as the open panel does it).
struct PXPClipRecognition {
    HDFUtilityRef formatUtility;
    HDFUtilityRef coreUtility;
    // The recognised metadata merged under the metadata the request brought.
    Dictionary metadata;
    std::vector<std::filesystem::path> audioFiles;
};

struct PXPPlaybackItem {
    std::filesystem::path videoURL;
    std::vector<std::filesystem::path> audioURLs;
    // Empty when no metadata came with the request.
    Dictionary metadata;
    HDFUtilityRef playbackUtility;
    HDFUtilityRef mediaUtility;
    std::shared_ptr<CCFColorTransformer> colorTransformer;
    bool gpuAcceleration = true;
    // The parent's choices; absent when not sent (a sizing that is no text is none).
    std::optional<double> scaleFactor;
    std::optional<std::string> playbackSizing;
    std::optional<uint64_t> timeDisplay;
    std::optional<bool> loopPlayback;
    std::optional<int64_t> secondsToBuffer;

    // The item of a parent's request; `metadata` null or empty means none was sent. Utilities
    // the metadata does not name are taken from `recognition` when there is one.
    static PXPPlaybackItem fromRequest(const std::filesystem::path& clip, const Dictionary* metadata,
                                       const HDFUtilityList& utilities,
                                       const PXPClipRecognition* recognition = nullptr);
    // The item of a clip chosen in the open panel: fixed options (small decode scale, fit to
    // the screen, no GPU).
    static PXPPlaybackItem fromOpenPanel(const std::filesystem::path& url, const PXPClipRecognition& found);

    // The item of a LoadVideoFileAtURL request for the application's own media players: the
    // request's audio files, the recognised utilities and metadata (merged under the request's).
    static PXPPlaybackItem fromMediaPlayersRequest(const std::filesystem::path& clip,
                                                   std::vector<std::filesystem::path> audioFiles,
                                                   const PXPClipRecognition& found);

    // The LUT file the metadata names, when a regular file is there (else a log line).
    static std::optional<std::filesystem::path> lutFileIn(const Dictionary* metadata);
    // The last utility of the list whose name equals `name` ignoring case; null for none.
    static HDFUtilityRef utilityNamed(const HDFUtilityList& utilities,
                                      const std::optional<std::string>& name);
    // The clip's file paths listed under "audioURLs" (paths or file URIs); others are skipped.
    static List audioFilePaths(const Value* audioURLs);

    // The composition player's option dictionary: every entry of the item but the transformer.
    Dictionary options() const;
    // The reader family that plays the clip; null for a frame folder no family reads.
    const ReaderFamily* route() const;
    bool loops() const { return loopPlayback.value_or(false); }
    const std::optional<std::string>& sizing() const { return playbackSizing; }
    const std::optional<uint64_t>& timeDisplayType() const { return timeDisplay; }
};

} // namespace pellix
