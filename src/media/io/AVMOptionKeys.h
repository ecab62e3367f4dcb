// The keys (and three values) of the options dictionaries that travel from the application
// through the playback engine to the readers, and of the application's item dictionaries.
#pragma once

namespace pellix {

inline constexpr char kAVMPlaybackFilePathKey[] = "playbackFile";
// The image volume the image-sequence pipeline and reader read (an AVPImageVolume).
inline constexpr char kAVPImageVolumeObjectKey[] = "imageVolumeKey";
inline constexpr char kAVMColorTransformerKey[] = "colorTransformer";
inline constexpr char kAVMColorTransformerMonikerKey[] = "colorTransformerMoniker";
inline constexpr char kAVMScaleFactorKey[] = "scaleFactor";
inline constexpr char kAVMUseGPUAccelerationKey[] = "gpuAcceleration";
inline constexpr char kAVMConfigureForVideoPlaybackKey[] = "configureForPlayback";
inline constexpr char kAVMDesiredOutputAVMPixelFormatKey[] = "desiredOutputFormat";
// The AVMImageResizeDetails a video reader brings its pictures to.
inline constexpr char kAVMResizeDetailsKey[] = "resizeDetails";
inline constexpr char kAVMMaintainBitDepthKey[] = "maintainBitDepth";
inline constexpr char kAVMFormatTypeKey[] = "formatType";
inline constexpr char kAVMPlaybackTimeRangeKey[] = "timeRange";
inline constexpr char kAVMPlaybackSizingKey[] = "playbackSizing";
inline constexpr char kAVMActualSizingValue[] = "actualSize";
inline constexpr char kAVMHalfSizingValue[] = "halfSize";
inline constexpr char kAVMFitToScreenSizingValue[] = "fitToScreen";
inline constexpr char kAVMNativeVideoDimensionsValue[] = "inputDimensions";
inline constexpr char kAVMDecodedVideoFrameDimensionsValue[] = "decodedDimensions";
inline constexpr char kAVMDesiredOutputDimensionsValue[] = "desiredOutputDimensions";
inline constexpr char kAVMTimeDisplayTypeKey[] = "timeDisplayKey";
inline constexpr char kAVMLoopPlaybackKey[] = "loopPlaybackKey";
// Integer seconds of video each video channel buffers; 3 when absent.
inline constexpr char kAVMTotalNumberOfSecondsToBufferKey[] = "secondsToBufferKey";

} // namespace pellix
