// The seven API groups of RED's decoder library, in binding order, and the index of each entry
// point in its group's table.
#pragma once

#include "readers/r3dsdk/DynamicApi.h"
#include "readers/r3dsdk/R3DDecoderInterface.h"

#include <array>

namespace pellix::R3DSDK {

#define PELLIX_R3D_ENTRY_INDEX(name, text) name,
namespace ClipEntry {
enum Index : size_t { PELLIX_R3D_CLIP_ENTRIES(PELLIX_R3D_ENTRY_INDEX) EntryCount };
}
namespace MetadataEntry {
enum Index : size_t { PELLIX_R3D_METADATA_ENTRIES(PELLIX_R3D_ENTRY_INDEX) EntryCount };
}
namespace MetadataItem {
enum Index : size_t { PELLIX_R3D_METADATA_ITEMS(PELLIX_R3D_ENTRY_INDEX, "") ItemCount };
}
namespace AsyncEntry {
enum Index : size_t { PELLIX_R3D_ASYNC_ENTRIES(PELLIX_R3D_ENTRY_INDEX) EntryCount };
}
namespace RocketEntry {
enum Index : size_t { PELLIX_R3D_ROCKET_ENTRIES(PELLIX_R3D_ENTRY_INDEX) EntryCount };
}
// The CUDA and OpenCL debayer groups share one table layout.
namespace DebayerEntry {
enum Index : size_t { PELLIX_R3D_DEBAYER_ENTRIES(PELLIX_R3D_ENTRY_INDEX, "") EntryCount };
}
namespace DecoderEntry {
enum Index : size_t { PELLIX_R3D_DECODER_ENTRIES(PELLIX_R3D_ENTRY_INDEX) EntryCount };
}
#undef PELLIX_R3D_ENTRY_INDEX

DynamicApi& g_clip();
DynamicApi& g_metadata();
DynamicApi& g_async();
DynamicApi& g_rocket();
DynamicApi& g_dl_REDCL();
DynamicApi& g_dl_REDCuda();
DynamicApi& g_dl_R3DDecoder();
// The decoder group's entry point at index, as Fn (empty when the library lacks it).
template <class Fn>
Fn decoderEntry(size_t index)
{
    return g_dl_R3DDecoder().entry<Fn>(index);
}
// All seven, in binding order.
std::array<DynamicApi*, 7> APIs();

} // namespace pellix::R3DSDK
