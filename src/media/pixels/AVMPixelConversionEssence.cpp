/*
 * Fills the request record from plain lists or from plane references. Both makers start from a
 * record whose fields are zeroed or defaulted, so slots without a list entry stay null or 0, and
 * entries past the fourth are dropped silently. Only the plane-reference maker sets the byte
 * extents.
 */
#include "media/pixels/AVMPixelConversionEssence.h"

namespace pellix {
namespace {

// The list and the array may differ in length: two values fill slots 0 and 1 and leave the others
// as they were.
template <typename T, typename List>
void copyInto(std::array<T, kAVMMaxPixelPlanes>& target, const List& list)
{
    size_t i = 0;
    for (auto value : list) {
        if (i == kAVMMaxPixelPlanes) {
            break;
        }
        target[i++] = value;
    }
}

} // namespace

AVMPixelConversionEssence AVMPixelConversionEssenceMake(std::initializer_list<const uint8_t*> inputPlanes,
                                                        std::initializer_list<uint64_t> inputLineSizes,
                                                        std::initializer_list<uint8_t*> outputPlanes,
                                                        std::initializer_list<uint64_t> outputLineSizes,
                                                        uint64_t width, uint64_t height,
                                                        uint64_t bytesPerPixel)
{
    AVMPixelConversionEssence e;
    copyInto(e.inputPlanes, inputPlanes);
    copyInto(e.inputLineSizes, inputLineSizes);
    copyInto(e.outputPlanes, outputPlanes);
    copyInto(e.outputLineSizes, outputLineSizes);
    // Decided by the length of the list, not by its values: a list holding a single 0 still counts
    // as given.
    e.hasOutputLineSizes = outputLineSizes.size() != 0;
    e.imageWidth = width;
    e.imageHeight = height;
    e.bytesPerPixel = bytesPerPixel;
    return e;
}

AVMPixelConversionEssence
AVMPixelConversionEssenceFromPlanes(std::initializer_list<AVMPixelPlaneRef> inputs,
                                    std::initializer_list<AVMMutablePixelPlaneRef> outputs,
                                    bool outputLineSizesGiven, uint64_t width, uint64_t height)
{
    AVMPixelConversionEssence e;
    size_t i = 0;
    for (const auto& p : inputs) {
        if (i == kAVMMaxPixelPlanes) {
            break;
        }
        // The three values of one plane share an index; a reference left at its defaults gives a
        // null plane with extent 0.
        e.inputPlanes[i] = p.base;
        e.inputLineSizes[i] = p.lineSize;
        e.inputPlaneBytes[i] = p.bytes;
        ++i;
    }
    i = 0;
    for (const auto& p : outputs) {
        if (i == kAVMMaxPixelPlanes) {
            break;
        }
        e.outputPlanes[i] = p.base;
        e.outputLineSizes[i] = p.lineSize;
        e.outputPlaneBytes[i] = p.bytes;
        ++i;
    }
    e.hasOutputLineSizes = outputLineSizesGiven;
    e.imageWidth = width;
    e.imageHeight = height;
    // bytesPerPixel is not a parameter of this maker and keeps its no-value default.
    return e;
}

} // namespace pellix
