// The fake decoder's processing settings, look files, colour handles, trims, snapshots and
// markers. Defaults: Kelvin from the clip's "kelvin" line (else 5600) and ISO from "iso"; a white
// balance picked at (x, y) is Kelvin 2000 + 1000 x, Tint 10 y; the matrix and tables hold the
// array's number (1 to 5) in their first value and the pixel type asked for in their second;
// marker i spans frames 10 i to 10 i + 5 and is of kind i; a trim or snapshot writes a fake clip
// of its frames.
#include "FakeClip.h"
#include "readers/r3dsdk/Marker.h"

#include <atomic>
#include <fstream>

using namespace pellix::R3DSDK;
using namespace fake;

// C linkage keeps the plain names and default visibility exports them, so the entries can be
// looked up by name in the built library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef FAKE_HELPER
namespace {

// Goes up on open and down on close, so a test can tell whether every colour handle was given
// back.
std::atomic<int> gOpenColorHandles{0};

struct FakeColor {
    FakeClip* clip;
};

// Accepts a settings record only when its header is filled in. Null is refused here too, so
// callers need no check of their own.
bool isRecord(const ImageProcessingSettings* settings)
{
    return settings && settings->version == 1 && settings->size == sizeof(ImageProcessingSettings);
}

// Copies every key of the source but replaces the frame count, so the timecode and uuid of the new
// clip are those of its source. Returns false when the path cannot be opened.
bool writeClip(const char* path, const FakeClip& source, size_t frames)
{
    std::ofstream out(path);
    out << "FAKE-R3D\n";
    for (const auto& [key, value] : source.values)
        out << key << ' ' << (key == "frames" ? std::to_string(frames) : value) << '\n';
    return bool(out);
}

} // namespace

FAKE_EXPORT int FakeR3D_OpenColorHandles()
{
    return gOpenColorHandles.load();
}

// Overwrites the whole record, so nothing the caller had set in it survives.
FAKE_EXPORT int R3D_ClipGetDefaultImageProcessingSettings(void* handle, ImageProcessingSettings* settings)
{
    const FakeClip& clip = *clipOf(handle);
    if (clip.status != 0 || !isRecord(settings))
        return 3;
    *settings = ImageProcessingSettings{};
    if (clip.values.count("kelvin"))
        settings->Kelvin = clip.real("kelvin");
    if (clip.values.count("iso"))
        settings->ISO = clip.number("iso");
    return 0;
}
FAKE_EXPORT int R3D_ClipGetClipImageProcessingSettings(void* handle, ImageProcessingSettings* settings)
{
    const FakeClip& clip = *clipOf(handle);
    // The fallback repeats the checks, so a bad clip or record still ends in 3, while a good clip
    // without a look file yields the defaults.
    if (clip.status != 0 || !isRecord(settings) || !clip.hasRmd)
        return R3D_ClipGetDefaultImageProcessingSettings(handle, settings);
    *settings = clip.rmd;
    return 0;
}
// Keeps the look in the clip object only; no file is written, and loading the clip again forgets
// it.
FAKE_EXPORT bool R3D_ClipCreateOrUpdateRmd(void* handle, const ImageProcessingSettings* settings)
{
    FakeClip& clip = *clipOf(handle);
    if (clip.status != 0 || !isRecord(settings))
        return false;
    clip.rmd = *settings;
    clip.hasRmd = true;
    return true;
}
// Keeps the first record and the count, not the whole array. A count of 0 is accepted here but
// makes the getter below answer 3.
FAKE_EXPORT bool R3D_ClipCreateOrUpdateRmdHdr(void* handle, int32_t mode,
                                              const HdrProcessingSettings* settings, size_t count)
{
    FakeClip& clip = *clipOf(handle);
    if (clip.status != 0 || !settings || settings->size != sizeof(HdrProcessingSettings) ||
        mode != HdrModeBlend)
        return false;
    clip.hdr = *settings;
    clip.hdrCount = count;
    return true;
}
FAKE_EXPORT int R3D_ClipGetRmdHdrProcessingSettings(void* handle, HdrProcessingSettings* settings,
                                                    size_t* count)
{
    const FakeClip& clip = *clipOf(handle);
    if (clip.hdrCount == 0)
        return 3;
    *settings = clip.hdr;
    *count = clip.hdrCount;
    return 0;
}
// Changes just the two white balance fields and leaves the others as the caller had them. Picking
// at (0.5, 0.25) gives Kelvin 2500 and Tint 2.5.
FAKE_EXPORT int R3D_ClipGetWhitebalance(void* handle, ImageProcessingSettings* settings, size_t frame,
                                        float x, float y)
{
    const FakeClip& clip = *clipOf(handle);
    if (clip.status != 0 || !isRecord(settings) || frame >= clip.number("frames"))
        return 3;
    settings->Kelvin = 2000.0f + 1000.0f * x;
    settings->Tint = 10.0f * y;
    return 0;
}
// The handle belongs to the caller and has to go back through R3D_ClipCloseColorHandle, which
// frees it and lowers the count.
FAKE_EXPORT void* R3D_ClipOpenColorHandle(void* handle)
{
    if (clipOf(handle)->status != 0)
        return nullptr;
    ++gOpenColorHandles;
    return new FakeColor{clipOf(handle)};
}
FAKE_EXPORT void R3D_ClipCloseColorHandle(void*, void* color)
{
    --gOpenColorHandles;
    delete static_cast<FakeColor*>(color);
}
FAKE_EXPORT int R3D_ColorGetMatrixAndLUT(void* color, const ImageProcessingSettings* settings,
                                         uint32_t pixelType, float* a, float* b, float* c, float* d, float* e)
{
    // The last array is optional, the first four are not. Each one passed needs room for at least
    // two floats.
    if (!color || !isRecord(settings) || !a || !b || !c || !d)
        return 3;
    float* arrays[] = {a, b, c, d, e};
    for (size_t i = 0; i < 5; ++i) {
        if (arrays[i]) {
            arrays[i][0] = float(i + 1);
            // A float cannot hold every 32-bit code exactly, so a comparison must convert the
            // expected code to float as well.
            arrays[i][1] = float(pixelType);
        }
    }
    return 0;
}
FAKE_EXPORT int R3D_ClipCreateTrimFrom(void* source, const char* path, size_t first, size_t last, bool,
                                       void* privateData, TrimProgressFn progress)
{
    const FakeClip& clip = *clipOf(source);
    if (clip.status != 0 || first > last || last >= clip.number("frames"))
        return 3;
    // Both ends are included, so frames 2 to 5 make a trim of 4.
    const size_t total = last - first + 1;
    for (size_t done = 0; done < total; ++done) {
        // Progress is reported as 1 to total. A callback that returns false ends the trim with 9
        // before any file has been written.
        if (progress && !progress(1, privateData, done + 1, total))
            return 9;
    }
    return writeClip(path, clip, total) ? 0 : 4;
}
FAKE_EXPORT int R3D_ClipCreateSnapshotFrom(void* source, const char* path, size_t frame)
{
    const FakeClip& clip = *clipOf(source);
    if (clip.status != 0 || frame >= clip.number("frames"))
        return 3;
    return writeClip(path, clip, 1) ? 0 : 4;
}
#ifndef FAKE_OMIT_MARKER_ENTRY
FAKE_EXPORT bool R3D_ClipGetMarker(void* handle, size_t index, Marker* marker)
{
    // The caller must set the record's size beforehand; with a wrong size or an index past the
    // clip's "markers" value the record is left alone.
    if (!marker || marker->size != sizeof(Marker) || index >= clipOf(handle)->number("markers"))
        return false;
    marker->kind = int32_t(index);
    marker->startFrame = 10 * index;
    marker->endFrame = 10 * index + 5;
    return true;
}
#endif
#endif
