/*
 * Compares two audio word descriptions field by field; the converter registry lookup relies on
 * this exact match.
 */
#include "media/audio/AVMAudioDescriptions.h"

namespace pellix {

bool AVMAudioWordBasicDescriptionsAreEqual(const AVMAudioWordBasicDescription& a,
                                           const AVMAudioWordBasicDescription& b)
{
    return a.dataType == b.dataType && a.endianness == b.endianness && a.bytesPerWord == b.bytesPerWord &&
           a.paddingBits == b.paddingBits;
}

} // namespace pellix
