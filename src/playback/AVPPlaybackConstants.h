// The engine's exported names: the end-of-playback and snapshot-failure notifications, the
// image-volume option key and the metadata keys and values clip metadata is read with (the same
// texts format recognition writes, plus the engine's own).
#pragma once

// The image-volume option key is the readers': kAVPImageVolumeObjectKey in media/io/AVMOptionKeys.h.
#include "media/io/AVMOptionKeys.h"

namespace pellix {

// Posted on the default notification centre with the video player as object when a clip ends.
inline constexpr char kAVPPlaybackReachedTheEndMessage[] = "kAVPPlaybackReachedTheEndMessage";
// Posted on the default notification centre, from a background thread, with the video player as
// object when a snapshot of the frame shown could not be saved.
inline constexpr char kAVPSnapshotFailedMessage[] = "kAVPSnapshotFailedMessage";
// The decoding options' entry holding the clip metadata.
inline constexpr char kAVPMetadataOptionKey[] = "metadata";

inline constexpr char kAVPMetadataValueUnknown[] = "Unknown";
inline constexpr char kAVPMediaMetadataFileURL[] = "Media File";
inline constexpr char kAVPMediaMetadataSize[] = "Size";
inline constexpr char kAVPMediaMetadataCreationDate[] = "Creation Date";
inline constexpr char kAVPMediaMetadataModificationDate[] = "Date Last Modified";
inline constexpr char kAVPMediaMetadataDuration[] = "Duration";
inline constexpr char kAVPMediaMetadataDimensions[] = "Dimensions";
// Its value is a frame-rate code.
inline constexpr char kAVPMediaMetadataFrameRate[] = "Frame Rate";
inline constexpr char kAVPPlaybackFrameRate[] = "Playback Frame Rate";
inline constexpr char kAVPMediaMetadataTextualStartTimecode[] = "Start Timecode";
inline constexpr char kAVPMediaMetadataEncodedStartTimecode[] = "Encoded Start Timecode";
inline constexpr char kAVPUserDefinedTextualStartTimecode[] = "User-Defined Start Timecode";
inline constexpr char kAVPUserDefinedBCDStartTimecode[] = "Encoded User-Defined Start Timecode";
inline constexpr char kAVPTotalAudioChannels[] = "Total Audio Channels";
inline constexpr char kAVPMediaMetadataDropFrame[] = "Drop Frame";
inline constexpr char kAVPMediaMetadataManufacturer[] = "Manufacturer";
inline constexpr char kAVPMediaMetadataMediaFormat[] = "Media Format";
inline constexpr char kAVPMediaMetadataAdditionalMetadata[] = "Additional Metadata";
inline constexpr char kAVPMediaMetadataVideoBitRate[] = "Video Bit Rate";
inline constexpr char kAVPMediaMetadataTotalFrames[] = "Total Frames";
// The parent's chosen decoder (playback) utility and format utility.
inline constexpr char kAVPMediaDecoderUtility[] = "Decoder Utility";
inline constexpr char kAVPMediaFormatUtility[] = "Format Utility";
inline constexpr char kAVPExternalAudioFileDictionaries[] = "externalAudioDictionaries";

} // namespace pellix
