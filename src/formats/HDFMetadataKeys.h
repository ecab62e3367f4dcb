// The keys of the clip metadata dictionary and its "Unknown" marker. The texts are the interface
// with the parent application and the playback engine and never change.
// "Audio Info" maps each audio track's ordinal among the file's audio tracks, written in decimal
// ("0", "1", ...), to that track's dictionary of the per-track audio keys.
#pragma once

namespace pellix {

inline constexpr const char* kHDFMetadataValueUnknown = "Unknown";

inline constexpr const char* kHDFMediaMetadataFileURL = "Media File";
inline constexpr const char* kHDFMediaMetadataSize = "Size";
inline constexpr const char* kHDFMediaMetadataCreationDate = "Creation Date";
inline constexpr const char* kHDFMediaMetadataModificationDate = "Date Last Modified";
inline constexpr const char* kHDFMediaMetadataDuration = "Duration";
inline constexpr const char* kHDFMediaMetadataManufacturer = "Manufacturer";
inline constexpr const char* kHDFMediaMetadataMediaFormat = "Media Format";
inline constexpr const char* kHDFMediaMetadataAdditionalMetadata = "Additional Metadata";
inline constexpr const char* kHDFMediaPlaybackUtility = "Playback Utility";
inline constexpr const char* kHDFMediaFormatUtility = "Format Utility";
inline constexpr const char* kHDFMediaMetadataVideoInfoDictionary = "Video Info";
inline constexpr const char* kHDFMediaMetadataDimensions = "Dimensions";
inline constexpr const char* kHDFMediaMetadataFrameRate = "Frame Rate";
inline constexpr const char* kHDFMediaMetadataTextualStartTimecode = "Start Timecode";
inline constexpr const char* kHDFMediaMetadataEncodedStartTimecode = "Encoded Start Timecode";
inline constexpr const char* kHDFMediaMetadataVideoBitRate = "Video Bit Rate";
inline constexpr const char* kHDFMediaMetadataTotalFrames = "Total Frames";
// The number of frames in the clip. "Total Frames" is the first frame's number in MXF metadata
// and the clip's length in RED metadata (where parents read it).
inline constexpr const char* kHDFMediaMetadataFrameCount = "Frame Count";
inline constexpr const char* kHDFMediaMetadataDropFrame = "Drop Frame";
inline constexpr const char* kHDFMediaMetadataVideoCodecId = "Video Codec Id";
inline constexpr const char* kHDFMediaMetadataVideoFormatName = "Video Format";
inline constexpr const char* kHDFMediaMetadataVideoPixelFormat = "Video Pixel Format";
inline constexpr const char* kHDFMediaMetadataVideoColorSpaceName = "Video Color Space";
inline constexpr const char* kHDFMediaMetadataAudioInfoDictionary = "Audio Info";
inline constexpr const char* kHDFMediaMetadataAudioTrackDictionaries = "Audio Tracks";
inline constexpr const char* kHDFMediaMetadataNumberOfAudioChannels = "Audio Channels";
inline constexpr const char* kHDFMediaMetadataAudioSampleRate = "Sample Rate";
inline constexpr const char* kHDFMediaMetadataExternalAudioURLs = "External Audio URLs";
inline constexpr const char* kHDFMediaMetadataExternalAudioInfoDictionary = "External Audio Dictionary";
inline constexpr const char* kHDFMediaMetadataAudioBitRate = "Audio Bit Rate";
inline constexpr const char* kHDFMediaMetadataAudioBitDepth = "Audio Bit Depth";
inline constexpr const char* kHDFMediaMetadataAudioFormatName = "Audio Format";
inline constexpr const char* kHDFMediaMetadataAudioDuration = "Audio Duration";

} // namespace pellix
