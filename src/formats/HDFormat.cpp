/*
 * Sorts node types into picture and sound by their bits, and lists extensions not to be taken for
 * video.
 */
#include "formats/HDFormat.h"

namespace pellix {

bool HDFormat::nodeTypeConstitutesVideoEssence(HDFNodeType nodeType)
{
    // One shared bit is enough: 0x10008 passes through 0x8, while 0x802 has none.
    return (nodeType & (0x1 | 0x8 | 0x10)) != 0;
}

bool HDFormat::nodeTypeConstitutesAudioEssence(HDFNodeType nodeType)
{
    return (nodeType & (0x2 | 0x800)) != 0;
}

const std::vector<std::string>& HDFormat::knownFileExtensionsMisconstruedAsVideoFiles()
{
    static const std::vector<std::string> extensions{
            "jpg", "jpeg", "tif", "tiff", "png", "gif", "txt",  "pdf", "bmp", "smi", "xml", "rtf", "cpi",
            "mpl", "int",  "bnp", "bdm",  "thm", "aif", "aiff", "psd", "dmg", "zip", "bin", "cif"};
    return extensions;
}

} // namespace pellix
