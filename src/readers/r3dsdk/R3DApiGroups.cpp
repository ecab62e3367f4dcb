/*
 * Builds the API groups from the same entry lists that give the header its index enums, so an
 * index such as ClipEntry::Width picks the matching name in the table. A group is made the first
 * time its function is called, and later calls return the same object.
 */
#include "readers/r3dsdk/R3DApiGroups.h"

#include "readers/r3dsdk/R3DImmortal.h"
#include "readers/r3dsdk/R3DSDK.h"

namespace pellix::R3DSDK {

// The comma after the last entry is allowed in a braced list.
#define PELLIX_R3D_ENTRY_NAME(name, text) text,
// A function-local static is initialised once even when several threads make the first call, and
// it avoids any dependence on the start-up order of other globals.
#define PELLIX_R3D_GROUP(function, label, options, entries)                                                  \
    DynamicApi& function()                                                                                   \
    {                                                                                                        \
        static R3DImmortal<DynamicApi> group(label, options, std::vector<const char*>{entries});             \
        return group.get();                                                                                  \
    }

PELLIX_R3D_GROUP(g_clip, "ClipApi", 0, PELLIX_R3D_CLIP_ENTRIES(PELLIX_R3D_ENTRY_NAME))
PELLIX_R3D_GROUP(g_metadata, "MetadataApi", 0, PELLIX_R3D_METADATA_ENTRIES(PELLIX_R3D_ENTRY_NAME))
PELLIX_R3D_GROUP(g_async, "AsyncDecoderApi", 0, PELLIX_R3D_ASYNC_ENTRIES(PELLIX_R3D_ENTRY_NAME))
PELLIX_R3D_GROUP(g_rocket, "RedRocketApi", 0, PELLIX_R3D_ROCKET_ENTRIES(PELLIX_R3D_ENTRY_NAME))
PELLIX_R3D_GROUP(g_dl_REDCL, "REDCLAPI", OPTION_RED_OPENCL,
                 PELLIX_R3D_DEBAYER_ENTRIES(PELLIX_R3D_ENTRY_NAME, "R3D_REDCL"))
PELLIX_R3D_GROUP(g_dl_REDCuda, "REDCUDAAPI", OPTION_RED_CUDA,
                 PELLIX_R3D_DEBAYER_ENTRIES(PELLIX_R3D_ENTRY_NAME, "R3D_REDCuda"))
PELLIX_R3D_GROUP(g_dl_R3DDecoder, "R3DDECODERAPI", OPTION_RED_DECODER,
                 PELLIX_R3D_DECODER_ENTRIES(PELLIX_R3D_ENTRY_NAME))

#undef PELLIX_R3D_GROUP
#undef PELLIX_R3D_ENTRY_NAME

std::array<DynamicApi*, 7> APIs()
{
    // Keep this order: it is the binding order promised in the header.
    return {&g_clip(),     &g_metadata(),   &g_async(),        &g_rocket(),
            &g_dl_REDCL(), &g_dl_REDCuda(), &g_dl_R3DDecoder()};
}

} // namespace pellix::R3DSDK
