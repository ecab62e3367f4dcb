/*
 * Maps a pixel format to the conversions that involve it, as two lists of function pointers: the
 * first holds methods that read the format, the second methods that produce it. The lookup is one
 * switch that builds its answer per call and returns it by value, while the list of GPU methods is
 * built once and handed out by reference. Many conversions stand in two places, in the source's
 * first list and the destination's second, so adding or removing one means editing both. List
 * order is passed on as written.
 */
#include "media/pixels/AVMPixelConversionRegistry.h"

#include "media/pixels/AVMPixelConversions.h"

namespace pellix {

// A format known on one side only still gets an entry with the other list empty, so callers have
// to tell an empty list from no entry at all.
std::optional<AVMPixelFormatConversionMethods> AVMPixelConversionRegistryEntry(AVMPixelFormat format)
{
    switch (format) {
    // The one format here with both lists filled. Each of the seven methods in the first list is
    // found again under its destination: 32ARGB, v210, b64a, y416, or the shared 420v and 420f
    // case.
    case kAVMPixelFormat_2vuy:
        return AVMPixelFormatConversionMethods{
                {YUV422_8Bit_Interleaved_To_ARGB_8Bit_Interleaved,
                 YUV422_8Bit_Interleaved_To_YUV422_10Bit_Interleaved,
                 YUV422_8Bit_Interleaved_To_ARGB_64Bit_Interleaved,
                 YUV422_8Bit_Interleaved_To_YUV4444_16Bit_Interleaved,
                 Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_VideoRange,
                 Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_FullRange,
                 Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar},
                {YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2,
                 Y420_8Bit_Planar_To_Y422_8Bit_Interleaved_x86_scalar,
                 Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2, Y422_8Bit_Planar_To_Y422_8Bit_Interleaved,
                 Y410_8Bit_Planar_To_Y422_8Bit_Interleaved,
                 YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved_SSE2,
                 YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved,
                 YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2,
                 YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved,
                 YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved_SSE2,
                 YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved,
                 GBRP_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved, RGB_16Bit_Planar_To_YUV422_8Bit_Interleaved,
                 RGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved,
                 RGB_16Bit_555LE_Interleaved_To_YUV422_8Bit_Interleaved,
                 BGRA_8Bit_Interleaved_To_YUV422_8Bit_Interleaved}};
    // The GPU member stands directly before the CPU method it falls back to, so code that walks
    // this list from the front meets the device version first.
    case kAVMPixelFormat_p442:
        return AVMPixelFormatConversionMethods{{Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2,
                                                Y422_8Bit_Planar_To_Y422_8Bit_Interleaved,
                                                YUV422_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved,
                                                YUV422_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved,
                                                YUV422_8Bit_Planar_To_ARGB_64Bit_Interleaved},
                                               {}};
    // Eight methods lead out of this format: two to 2vuy, two to 32ARGB, and one each to v210,
    // y416, b64a and the shared 420v and 420f case.
    case kAVMPixelFormat_y420:
        return AVMPixelFormatConversionMethods{
                {YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2,
                 Y420_8Bit_Planar_To_Y422_8Bit_Interleaved_x86_scalar,
                 YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
                 YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved, YUV420_8Bit_Planar_To_YUV422_10Bit_Interleaved,
                 YUV420_8Bit_Planar_To_YUV4444_16Bit_Interleaved,
                 YUV420_8Bit_Planar_To_ARGB_64Bit_Interleaved, YUV420_8Bit_Planar_To_Y420_8Bit_BiPlanar},
                {}};
    // Same pattern as p442: a pair for 2vuy, a GPU member with its fallback for 32ARGB, then one
    // method each for y416 and b64a.
    case kAVMPixelFormat_p411:
        return AVMPixelFormatConversionMethods{{YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved_SSE2,
                                                YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved,
                                                YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved,
                                                YUV411_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved,
                                                YUV411_8Bit_PlanarLE_To_ARGB_64Bit_Interleaved},
                                               {}};
    // Listed as a destination only. Its three sources are P210, y420 and 2vuy, and each method is
    // also in that source's first list.
    case kAVMPixelFormat_v210:
        return AVMPixelFormatConversionMethods{{},
                                               {YUV422_10Bit_PlanarLE_To_YUV422_10Bit_Interleaved,
                                                YUV420_8Bit_Planar_To_YUV422_10Bit_Interleaved,
                                                YUV422_8Bit_Interleaved_To_YUV422_10Bit_Interleaved}};
    // Listed as a source only. The entries for v216 and v410 hold nothing but a method that is
    // also listed here, so a change to those methods touches both places.
    case kAVMPixelFormat_P210:
        return AVMPixelFormatConversionMethods{{YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2,
                                                YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved,
                                                YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved,
                                                YUV422_10Bit_PlanarLE_To_YUV422_10Bit_Interleaved,
                                                YUV422_10Bit_PlanarLE_To_YUV422_16Bit_Interleaved,
                                                YUV422_10Bit_PlanarLE_To_YUV4444_16Bit_Interleaved,
                                                YUV422_10Bit_PlanarLE_To_YUV444_10Bit_Interleaved,
                                                YUV422_10Bit_PlanarLE_To_YUV422_16Bit_Interleaved,
                                                YUV422_10Bit_PlanarLE_To_ARGB_64Bit_Interleaved},
                                               {}};
    // The single method is also in P210's first list; without it this format would have an entry
    // with two empty lists. The same goes for v410 below.
    case kAVMPixelFormat_v216:
        return AVMPixelFormatConversionMethods{{}, {YUV422_10Bit_PlanarLE_To_YUV422_16Bit_Interleaved}};
    // One method for each of eight sources, in this order: P210, p442, 2vuy, p411, y420, b48r,
    // r48p and 24RGB. None of them is in the GPU list.
    case kAVMPixelFormat_y416:
        return AVMPixelFormatConversionMethods{{},
                                               {YUV422_10Bit_PlanarLE_To_YUV4444_16Bit_Interleaved,
                                                YUV422_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved,
                                                YUV422_8Bit_Interleaved_To_YUV4444_16Bit_Interleaved,
                                                YUV411_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved,
                                                YUV420_8Bit_Planar_To_YUV4444_16Bit_Interleaved,
                                                RGB_48Bit_Interleaved_To_YUV4444_16Bit_Interleaved,
                                                RGB_48Bit_Planar_To_YUV4444_16Bit_Interleaved,
                                                RGB_8Bit_Interleaved_TO_YUV4444_16Bit_Interleaved}};
    case kAVMPixelFormat_v410:
        return AVMPixelFormatConversionMethods{{}, {YUV422_10Bit_PlanarLE_To_YUV444_10Bit_Interleaved}};
    // Four methods lead to 32ARGB: the 2D and 1D GPU members, which share one CPU fallback, then
    // the MultiCore member and that fallback itself.
    case kAVMPixelFormat_P410:
        return AVMPixelFormatConversionMethods{{YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved_SSE2,
                                                YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved,
                                                YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_1D_GPU,
                                                YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_MultiCore,
                                                YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved},
                                               {}};
    // The method is filed under 32ARGB on the producing side, although its name says only RGB
    // 8Bit.
    case kAVMPixelFormat_r55p:
        return AVMPixelFormatConversionMethods{{RGB555_Interleaved_To_RGB_8Bit_Interleaved}, {}};
    // A 555 format kept apart from r55p: its one method leads to 2vuy, that of r55p to 32ARGB.
    case kAVMPixelFormat_L555:
        return AVMPixelFormatConversionMethods{{RGB_16Bit_555LE_Interleaved_To_YUV422_8Bit_Interleaved}, {}};
    // The ARGB_16Bit method counts bits per component: four times 16 is 64 per pixel, which is why
    // it is filed under b64a on the producing side.
    case kAVMPixelFormat_24RGB:
        return AVMPixelFormatConversionMethods{{RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved_1D_GPU,
                                                RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved,
                                                RGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved,
                                                RGB_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved,
                                                RGB_8Bit_Interleaved_TO_YUV4444_16Bit_Interleaved},
                                               {}};
    // Found by looking up this source format; the 24RGB entry has an empty second list.
    case kAVMPixelFormat_24BG:
        return AVMPixelFormatConversionMethods{{BGR_24Bit_Interleaved_To_RGB_24Bit_Interleaved}, {}};
    case kAVMPixelFormat_p30g:
        return AVMPixelFormatConversionMethods{{GBRP_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved}, {}};
    // Listed as a destination only. All eight methods of the GPU list below appear here, mostly
    // after their CPU counterparts, while the source formats put the GPU member first. A caller
    // that takes the first match may therefore get a different method depending on which side it
    // searches.
    case kAVMPixelFormat_32ARGB:
        return AVMPixelFormatConversionMethods{{},
                                               {RGB555_Interleaved_To_RGB_8Bit_Interleaved,
                                                RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved,
                                                RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved_SSE2,
                                                RGB_48Bit_Planar_To_ARGB_32Bit_In_ARGB_64BitSpace_Interleaved,
                                                YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_MultiCore,
                                                YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved,
                                                YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved,
                                                YUV422_8Bit_Interleaved_To_ARGB_8Bit_Interleaved,
                                                YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved,
                                                YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved,
                                                YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved,
                                                YUV422_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                RGB_16Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_1D_GPU,
                                                YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved_1D_GPU,
                                                RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved,
                                                BGRA_8Bit_Interleaved_To_ARGB_8Bit_Interleaved}};
    case kAVMPixelFormat_b48r:
        return AVMPixelFormatConversionMethods{{RGB_48Bit_Interleaved_To_ARGB_64Bit_Interleaved,
                                                RGB_48Bit_Interleaved_To_YUV4444_16Bit_Interleaved},
                                               {}};
    // The GPU member's name says 16 bits and its CPU fallback says 48: one counts a component, the
    // other a pixel of three. They are not neighbours here, since the 2vuy method stands between
    // them.
    case kAVMPixelFormat_r48p:
        return AVMPixelFormatConversionMethods{
                {RGB_48Bit_Planar_To_ARGB_48Bit_Interleaved, RGB_16Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
                 RGB_16Bit_Planar_To_YUV422_8Bit_Interleaved, RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved,
                 RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved_SSE2,
                 RGB_48Bit_Planar_To_ARGB_32Bit_In_ARGB_64BitSpace_Interleaved,
                 RGB_48Bit_Planar_To_YUV4444_16Bit_Interleaved},
                {}};
    // Seven sources with one method each, and none of these methods is in the GPU list.
    case kAVMPixelFormat_b64a:
        return AVMPixelFormatConversionMethods{{},
                                               {YUV422_10Bit_PlanarLE_To_ARGB_64Bit_Interleaved,
                                                YUV422_8Bit_Planar_To_ARGB_64Bit_Interleaved,
                                                YUV422_8Bit_Interleaved_To_ARGB_64Bit_Interleaved,
                                                YUV411_8Bit_PlanarLE_To_ARGB_64Bit_Interleaved,
                                                YUV420_8Bit_Planar_To_ARGB_64Bit_Interleaved,
                                                RGB_48Bit_Interleaved_To_ARGB_64Bit_Interleaved,
                                                RGB_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved}};
    // The two formats share one entry that holds both the VideoRange and the FullRange method, so
    // the lookup does not settle the range; the choice of method does.
    case kAVMPixelFormat_420v:
    case kAVMPixelFormat_420f:
        return AVMPixelFormatConversionMethods{{},
                                               {YUV420_8Bit_Planar_To_Y420_8Bit_BiPlanar,
                                                Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar,
                                                Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_VideoRange,
                                                Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_FullRange}};
    case kAVMPixelFormat_BGRA:
        return AVMPixelFormatConversionMethods{{BGRA_8Bit_Interleaved_To_YUV422_8Bit_Interleaved,
                                                BGRA_8Bit_Interleaved_To_ARGB_8Bit_Interleaved},
                                               {}};
    // No value means that the format has no case here. A new format ends up on this path until it
    // is given one.
    default:
        return std::nullopt;
    }
}

// Methods are plain function pointers, so code can tell whether one belongs to the GPU set by
// comparing addresses with this list. A new GPU member has to be added by hand, as well as to the
// format lists above.
const AVMPixelConversionMethodList& AVMGPUAcceleratedConversionMethods()
{
    // Never destroyed: decoding threads still finishing a segment may read it while the process exits.
    static const AVMPixelConversionMethodList& list = *new AVMPixelConversionMethodList{
            RGB_16Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
            YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
            YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_1D_GPU,
            YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
            YUV422_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
            YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
            YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
            RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved_1D_GPU,
    };
    return list;
}

} // namespace pellix
