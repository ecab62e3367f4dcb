/*
 * Takes the SDK from a folder search to bound, initialised libraries. InitializeSdk clears the
 * previous run, fills the store, has ProcessPath probe the folders, then tries the usable ones
 * from the highest version down until one initialises. The store, loader, folder list and API
 * groups are process-wide and no lock is taken here, so callers must not let set-up and tear-down
 * overlap. Values from SetSdkConfiguration take effect at the next InitializeSdk.
 */
#include "readers/r3dsdk/R3DSDK.h"

#include "readers/r3dsdk/KeyValueStore.h"
#include "readers/r3dsdk/LibraryImport.h"
#include "readers/r3dsdk/LibraryLoader.h"
#include "readers/r3dsdk/R3DApiGroups.h"
#include "readers/r3dsdk/R3DLog.h"
#include "readers/r3dsdk/R3DPaths.h"

namespace pellix::R3DSDK {

namespace {

int LOG_LEVEL = 0;
int TEST_REDIRECT = 0;
bool TEST_NO_MATCH_VERSION = false;
std::string USER_PATH_CACHE;

// Groups go first, so that none keeps an entry point into a library the loader then drops.
void resetLibraries()
{
    for (DynamicApi* group : APIs()) {
        group->Reset();
    }
    LIBRARY_LOADER().Reset();
}

void fillStore(const char* path, uint32_t options)
{
    KeyValueStore& store = gSTORE();
    store.AddUint64(0, uint64_t(LOG_LEVEL));
    store.AddUint64(10, kStaticLibVersion.major);
    store.AddUint64(11, kStaticLibVersion.minor);
    store.AddUint64(12, kStaticLibVersion.patch);
    store.AddPointer(13, kBuildCode);
    store.AddPointer(14, kBuildDate);
    store.AddPointer(15, kStaticVersionString);
    store.AddUint64(30, options);
    // The store is given a pointer into this string, so it must outlive that entry and change only
    // after the store was reset.
    USER_PATH_CACHE = path;
    store.AddPointer(31, USER_PATH_CACHE.c_str());
    store.AddUint64(1000, TEST_NO_MATCH_VERSION ? 1 : 0);
    store.AddUint64(1001, uint64_t(int64_t(TEST_REDIRECT)));
}

// Symbols can be bound only once the imported libraries are loaded, and the initialise phases need
// both. After a failure the loaded libraries stay until the next loader reset.
int InitializeLibs(const std::string& folder, const LibraryImport& imports, uint32_t options)
{
    LibraryLoader& loader = LIBRARY_LOADER();
    int status = loader.Load(folder, imports, &gSTORE());
    if (status != ISInitializeOK) {
        LOG("[FAIL LOAD ]\n");
        return status;
    }
    status = loader.LoadAllSymbols(options);
    if (status != ISInitializeOK) {
        LOG("[FAIL SYM  ]\n");
        return status;
    }
    return loader.InitializeAll(&gSTORE());
}

// Loads the decoder from one candidate folder with its imports and binds the groups.
int tryEntry(R3DPaths::Entry& entry, uint32_t options)
{
    LibraryLoader& loader = LIBRARY_LOADER();
    // ProcessPath loaded this library only to rank it and check its version, so it is loaded anew
    // here, this time with its imports.
    loader.Reset();
    entry.status = loader.Load(entry.path + kDecoderLibraryName, kDecoderLibraryId, 0, &gSTORE());
    if (entry.status != ISInitializeOK) {
        return entry.status;
    }
    LibraryImport imports;
    const uint32_t unknown = loader.library(0).GetDynamicImports(imports);
    if (unknown != 0) {
        LOG("[WARN INT. ] unknown options: %X\n", unknown);
    }
    entry.status = InitializeLibs(entry.path, imports, options);
    return entry.status;
}

} // namespace

int InitializeSdk(const char* path, uint32_t options)
{
    LOG("[INIT LIB  ] 0x%X at %s\n-%s\n", options, path ? path : "(null)", GetSdkVersion().c_str());
    // Refused before anything is reset, so an earlier successful initialisation stays in use.
    if (!path || !*path || path[0] != '/') {
        return ISInvalidPath;
    }
    resetLibraries();
    gSTORE().Reset();
    R3DPaths& paths = PATHS();
    paths.clear();
    fillStore(path, options);

    // This status counts only if no folder works. If folder A is usable and redirects to B with
    // status 6, the answer is 6, yet A is still tried and can lead to 0.
    int result = paths.ProcessPath(path, TEST_REDIRECT);
    auto ordered = paths.byVersion();
    paths.DebugDumpPaths(ordered);
    for (R3DPaths::Entry* entry : ordered) {
        if (entry->status != ISInitializeOK) {
            result = result == ISInitializeOK ? entry->status : result;
            continue;
        }
        if (tryEntry(*entry, options) == ISInitializeOK) {
            paths.DebugDumpPaths(ordered);
            LOG("-%s\n[OK INIT   ]\n", GetSdkVersion().c_str());
            return ISInitializeOK;
        }
        // A failed attempt replaces the earlier error, whereas a skipped folder does so only while
        // result is still 0.
        result = entry->status;
    }
    paths.DebugDumpPaths(ordered);
    // Drops what the last attempt loaded or bound. The store is kept, so the log level still
    // applies to the next line.
    resetLibraries();
    LOG("[FAIL INIT ] error %d\n", result);
    return result;
}

void FinalizeSdk()
{
    for (DynamicApi* group : APIs()) {
        group->Reset();
    }
    // Libraries are unloaded before the store is emptied, so their finalisers run with its entries
    // still in place.
    LIBRARY_LOADER().UnloadAll();
    gSTORE().Reset();
    PATHS().clear();
}

std::string GetSdkVersion()
{
    std::string version = kStaticVersionString;
    LibraryLoader& loader = LIBRARY_LOADER();
    for (size_t slot = 0; slot < loader.count(); ++slot) {
        version += ' ';
        version += loader.library(slot).buildName();
    }
    return version;
}

const char* GetStaticVersion()
{
    return kStaticVersionString;
}

bool SetSdkConfiguration(SdkConfiguration setting, int value)
{
    switch (setting) {
    case SdkLogLevel:
        LOG_LEVEL = value;
        return true;
    case SdkTestRedirect:
        TEST_REDIRECT = value;
        return true;
    case SdkTestNoMatchVersion:
        // Kept as a flag, so setting 5 reads back as 1.
        TEST_NO_MATCH_VERSION = value != 0;
        return true;
    }
    return false;
}

int GetSdkConfiguration(SdkConfiguration setting)
{
    switch (setting) {
    case SdkLogLevel:
        return LOG_LEVEL;
    case SdkTestRedirect:
        return TEST_REDIRECT;
    case SdkTestNoMatchVersion:
        return TEST_NO_MATCH_VERSION ? 1 : 0;
    }
    return 0;
}

} // namespace pellix::R3DSDK
