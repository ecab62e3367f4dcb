/*
 * Loads one shared library, reads its identity and versions, and runs its initialise and finalise
 * functions. Both Load forms start with Unload and meet in loadDescriptors, which resolves the
 * required functions and, when given a store, runs phase 0 before reading the descriptors. Later
 * phases go through Initialize. Unload, which the destructor also calls, finalises an initialised
 * library and returns the object to its empty state.
 */
#include "readers/r3dsdk/RedLibrary.h"

#include "readers/r3dsdk/R3DLog.h"
#include "readers/r3dsdk/StringTransfer.h"

namespace pellix::R3DSDK {

namespace {

struct Descriptors {
    DescriptorNumberFn id, major, minor, patch, minMajor, minMinor, minPatch, staticMajor, staticMinor,
            staticPatch;
    DescriptorTextFn buildName, staticBuildName;
    LibInitializeFn initialize;
    LibFinalizeFn finalize;
};

// Lets slots of different function types share one lookup list; the cast relies on function and
// data pointers having the same size, as POSIX dlsym does.
template <class Fn>
std::pair<void**, const char*> symbol(Fn& slot, const char* name)
{
    return {reinterpret_cast<void**>(&slot), name};
}

} // namespace

RedLibrary::~RedLibrary()
{
    Unload();
}

int RedLibrary::Load(const std::string& path, IKeyValueStore* store)
{
    Unload();
    LOG("[LOAD LIB  ] %s\n", path.c_str());
    std::string error;
    if (!library_.load(path, error)) {
        LOG("[FAIL LOAD ] %s\n", error.c_str());
        return kRedLibraryNotLoadable;
    }
    return loadDescriptors(store);
}

int RedLibrary::Load(void* handle)
{
    Unload();
    library_.takeOver(handle);
    // Without a store phase 0 is skipped, so Unload calls no finaliser unless Initialize runs in
    // between.
    return loadDescriptors(nullptr);
}

int RedLibrary::loadDescriptors(IKeyValueStore* store)
{
    Descriptors d{};
    // Every name in this list is required; RED_REDIRECT and RED_IMPORTS are looked up later and
    // may be absent.
    const bool all = library_.getSymbols(
            false,
            {symbol(d.id, "RED_LIB_ID"), symbol(d.major, "RED_LIB_MAJOR_VERSION"),
             symbol(d.minor, "RED_LIB_MINOR_VERSION"), symbol(d.patch, "RED_LIB_PATCH_VERSION"),
             symbol(d.minMajor, "RED_MINIMUM_MAJOR_VERSION"), symbol(d.minMinor, "RED_MINIMUM_MINOR_VERSION"),
             symbol(d.minPatch, "RED_MINIMUM_PATCH_VERSION"),
             symbol(d.staticMajor, "RED_STATICLIB_MAJOR_VERSION"),
             symbol(d.staticMinor, "RED_STATICLIB_MINOR_VERSION"),
             symbol(d.staticPatch, "RED_STATICLIB_PATCH_VERSION"), symbol(d.buildName, "RED_LIB_BUILD_NAME"),
             symbol(d.staticBuildName, "RED_STATICLIB_BUILD_NAME"),
             symbol(d.initialize, "RED_LIB_INITIALIZE"), symbol(d.finalize, "RED_LIB_FINALIZE")});
    if (!all) {
        Unload();
        LOG("[FAIL SYM  ] API\n");
        return kRedLibraryDescriptorsMissing;
    }
    initialize_ = d.initialize;
    finalize_ = d.finalize;
    if (store) {
        LOG("[INIT0     ]\n");
        const int status = Initialize(0, store, nullptr, 0);
        if (status != 0) {
            // Initialize sets the flag even when phase 0 fails; clearing it keeps Unload from
            // calling the finaliser.
            initialized_ = false;
            Unload();
            LOG("[FAIL INIT0] %d\n", status);
            return status;
        }
        LOG("[OK INIT0  ]\n");
    }
    id_ = d.id();
    version_ = {d.major(), d.minor(), d.patch()};
    minimumStatic_ = {d.minMajor(), d.minMinor(), d.minPatch()};
    staticInDynamic_ = {d.staticMajor(), d.staticMinor(), d.staticPatch()};
    // Copied into the object's own buffers, so the names do not depend on the library's memory.
    SafeStringCopy(buildName_, sizeof buildName_, d.buildName());
    SafeStringCopy(staticBuildName_, sizeof staticBuildName_, d.staticBuildName());
    Log();
    return kRedLibraryOK;
}

int RedLibrary::Initialize(int phase, IKeyValueStore* store, void* const* handles, size_t count)
{
    if (!initialize_) {
        return kRedLibraryDescriptorsMissing;
    }
    const int status = initialize_(phase, store, handles, count);
    // Set whatever the status, so a library that fails in a later phase is still finalised by
    // Unload.
    initialized_ = true;
    return status;
}

void RedLibrary::Unload()
{
    // The finaliser is code inside the library, so it must run before the unload. clear() then
    // drops the pointers and the flag, so a second Unload does not finalise again.
    if (initialized_ && finalize_) {
        finalize_();
    }
    library_.unload();
    clear();
}

void RedLibrary::clear()
{
    id_ = 0;
    version_ = minimumStatic_ = staticInDynamic_ = Version{};
    buildName_[0] = staticBuildName_[0] = '\0';
    initialize_ = nullptr;
    finalize_ = nullptr;
    initialized_ = false;
}

std::string RedLibrary::redirect() const
{
    const auto fn = reinterpret_cast<RedirectFn>(library_.getSymbol("RED_REDIRECT"));
    const char* folder = fn ? fn() : nullptr;
    // A missing function and a null answer both become an empty string, which ends the chain in
    // ProcessPath.
    return folder ? folder : "";
}

uint32_t RedLibrary::GetDynamicImports(ILibraryImport& imports) const
{
    const auto fn = reinterpret_cast<ImportsFn>(library_.getSymbol("RED_IMPORTS"));
    // The library adds its imports through the interface; the bits it returns are those tryEntry
    // warns about. Without the function nothing is added and the answer is 0.
    return fn ? fn(&imports) : 0;
}

void RedLibrary::Log() const
{
    LOG("\tLibrary ID            : %08X\n", id_);
    LOG("\tVersion               : %u.%u.%u\n", version_.major, version_.minor, version_.patch);
    LOG("\tMin static SDK version: %u.%u.%u\n", minimumStatic_.major, minimumStatic_.minor,
        minimumStatic_.patch);
    LOG("\tStatic lib in dyn ver : %u.%u.%u\n", staticInDynamic_.major, staticInDynamic_.minor,
        staticInDynamic_.patch);
    LOG("\tDynamic buid name     : %s\n", buildName_);
    LOG("\tStatic lib in dyn name: %s\n", staticBuildName_);
}

} // namespace pellix::R3DSDK
