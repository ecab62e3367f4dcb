// The clip's processing settings, look files, colour matrices, trims, snapshots and markers.
#include "readers/r3dsdk/Clip.h"

#include "readers/r3dsdk/R3DApiGroups.h"

namespace pellix::R3DSDK {

namespace {

// An entry of the clip group for a library object; null for no object or an unbound group.
template <class Fn>
Fn entryFor(const void* object, size_t index)
{
    // Stands in for Clip::entry, whose template body is visible only in Clip.cpp. Taking the
    // object as an argument also lets the static methods check a colour handle or a source clip
    // instead of this clip.
    return object ? g_clip().entry<Fn>(index) : nullptr;
}

} // namespace

int Clip::GetDefaultImageProcessingSettings(ImageProcessingSettings& settings) const
{
    const auto fn = entryFor<ClipSettingsFn>(reserved_, ClipEntry::GetDefaultImageProcessingSettings);
    // When the call is not made, the settings keep what the caller put in them, so the status must
    // be checked before they are used.
    return fn ? fn(reserved_, &settings) : kClipSdkNotReady;
}

int Clip::GetClipImageProcessingSettings(ImageProcessingSettings& settings) const
{
    const auto fn = entryFor<ClipSettingsFn>(reserved_, ClipEntry::GetClipImageProcessingSettings);
    return fn ? fn(reserved_, &settings) : kClipSdkNotReady;
}

int Clip::GetWhitebalance(ImageProcessingSettings& settings, size_t frame, float x, float y) const
{
    const auto fn = entryFor<ClipWhiteBalanceFn>(reserved_, ClipEntry::GetWhitebalance);
    // The position is passed on without a range check, so keeping x and y between 0 and 1 is up to
    // the caller.
    return fn ? fn(reserved_, &settings, frame, x, y) : kClipSdkNotReady;
}

bool Clip::CreateOrUpdateRmd(const ImageProcessingSettings& settings) const
{
    const auto fn = entryFor<ClipUpdateRmdFn>(reserved_, ClipEntry::CreateOrUpdateRmd);
    // False covers both a call that was not made and one the library refused; the two cannot be
    // told apart here.
    return fn && fn(reserved_, &settings);
}

bool Clip::CreateOrUpdateRmd(HdrMode mode, const HdrProcessingSettings& settings, size_t count) const
{
    // The HDR overload has its own entry point, with a different function type from the picture
    // one.
    const auto fn = entryFor<ClipUpdateRmdHdrFn>(reserved_, ClipEntry::CreateOrUpdateRmdHdr);
    return fn && fn(reserved_, mode, &settings, count);
}

int Clip::GetRmdHdrProcessingSettings(HdrProcessingSettings& settings, size_t* count) const
{
    // Starts at 0 so that a caller gets a defined count even when nothing was called. The library
    // writes here rather than to the caller's pointer, which may be null.
    size_t found = 0;
    const auto fn = entryFor<ClipRmdHdrFn>(reserved_, ClipEntry::GetRmdHdrProcessingSettings);
    const int status = fn ? fn(reserved_, &settings, &found) : kClipSdkNotReady;
    if (count) {
        *count = found;
    }
    return status;
}

void* Clip::OpenColorHandle() const
{
    const auto fn = entryFor<ClipOpenColorFn>(reserved_, ClipEntry::OpenColorHandle);
    return fn ? fn(reserved_) : nullptr;
}

void Clip::CloseColorHandle(void* color) const
{
    // A null colour handle is ignored, so the result of a failed OpenColorHandle may be passed in.
    // The clip's own object is needed as well, so close the handle while the clip still exists.
    if (const auto fn = entryFor<ClipCloseColorFn>(reserved_, ClipEntry::CloseColorHandle); fn && color) {
        fn(reserved_, color);
    }
}

int Clip::GetMatrixAndLUT(void* color, const ImageProcessingSettings& settings, VideoPixelType pixelType,
                          float* a, float* b, float* c, float* d, float* e)
{
    // Keyed on the colour handle, not on a clip, since this method is static. The array pointers
    // go to the library unchecked, and e is null when the caller omits it.
    const auto fn = entryFor<ColorMatrixAndLUTFn>(color, ClipEntry::GetMatrixAndLUT);
    return fn ? fn(color, &settings, pixelType, a, b, c, d, e) : kClipSdkNotReady;
}

int Clip::GetMatrixAndLUT(void* color, const ImageProcessingSettings& settings, float* a, float* b, float* c,
                          float* d, float* e)
{
    // The constant is no ordinary pixel type; it fills the argument for callers that name none.
    return GetMatrixAndLUT(color, settings, VideoPixelType(kNoVideoPixelType), a, b, c, d, e);
}

int Clip::GetMatrixAndLUT(const ImageProcessingSettings& settings, VideoPixelType pixelType, float* a,
                          float* b, float* c, float* d, float* e) const
{
    // The handle lives for this one call. A caller that develops many settings can open one itself
    // and use the static form, which avoids reopening it each time.
    void* color = OpenColorHandle();
    if (!color) {
        return kClipSdkNotReady;
    }
    const int status = GetMatrixAndLUT(color, settings, pixelType, a, b, c, d, e);
    // Closed before returning whatever the status, so a failed call does not leak the handle.
    CloseColorHandle(color);
    return status;
}

int Clip::GetMatrixAndLUT(const ImageProcessingSettings& settings, float* a, float* b, float* c, float* d,
                          float* e) const
{
    return GetMatrixAndLUT(settings, VideoPixelType(kNoVideoPixelType), a, b, c, d, e);
}

int Clip::CreateTrimFrom(const Clip& source, const char* path, size_t first, size_t last, bool flag,
                         void* privateData, TrimProgressCallback progress)
{
    // Uses the source clip's object, as a static method has none of its own. progress and
    // privateData are handed over as given, and a null path means no call.
    const auto fn = entryFor<ClipTrimFn>(source.reserved_, ClipEntry::CreateTrimFrom);
    return fn && path ? fn(source.reserved_, path, first, last, flag, privateData, progress)
                      : kClipSdkNotReady;
}

int Clip::CreateSnapshotFrom(const Clip& source, const char* path, size_t frame)
{
    const auto fn = entryFor<ClipSnapshotFn>(source.reserved_, ClipEntry::CreateSnapshotFrom);
    // Shares the trim's conditions: a source with a library object, a bound group and a path.
    return fn && path ? fn(source.reserved_, path, frame) : kClipSdkNotReady;
}

bool Clip::GetMarker(size_t index, Marker& marker) const
{
    const auto fn = entryFor<ClipMarkerFn>(reserved_, ClipEntry::GetMarker);
    // The marker is to be read only after true; when no call is made it stays as it was.
    return fn && fn(reserved_, index, &marker);
}

} // namespace pellix::R3DSDK
