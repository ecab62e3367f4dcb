/*
 * Loads libraries into numbered slots, binds the API groups to them and runs their two initialise
 * phases. A library counts only once its load and id check have succeeded; count_ then also gives
 * the next slot to fill. Loading has to come before LoadAllSymbols and InitializeAll, because both
 * walk only the counted slots. Failures come back as status codes, chosen by option bits where the
 * failing library's kind matters.
 */
#include "readers/r3dsdk/LibraryLoader.h"

#include "readers/r3dsdk/KeyValueStore.h"
#include "readers/r3dsdk/R3DApiGroups.h"
#include "readers/r3dsdk/R3DImmortal.h"
#include "readers/r3dsdk/R3DLog.h"
#include "readers/r3dsdk/R3DSDK.h"

namespace pellix::R3DSDK {

namespace {

constexpr uint64_t kStoreOptionsKey = 30;
constexpr uint64_t kStoreNoMatchKey = 1000;

// The code for option bit 1, 2 or 4 (the first set decides), else the plain code.
int byOptionBits(uint32_t optionBits, int cuda, int openCL, int decoder, int plain)
{
    if (optionBits & OPTION_RED_CUDA) {
        return cuda;
    }
    if (optionBits & OPTION_RED_OPENCL) {
        return openCL;
    }
    if (optionBits & OPTION_RED_DECODER) {
        return decoder;
    }
    return plain;
}

int invalidLibrary(uint32_t optionBits)
{
    return byOptionBits(optionBits, ISRedCudaLibraryInvalid, ISRedOpenCLLibraryInvalid,
                        ISR3DDecoderLibraryInvalid, ISInvalidLibrary);
}

} // namespace

int LibraryLoader::mapStatus(int status, uint32_t optionBits)
{
    // A library that cannot be loaded under option bits 2 and 4 together gives
    // ISRedOpenCLLibraryNotFound, since bit 2 is tested before bit 4. A status without a case
    // passes through unchanged.
    switch (status) {
    case kRedLibraryNotLoadable:
        return byOptionBits(optionBits, ISRedCudaLibraryNotFound, ISRedOpenCLLibraryNotFound,
                            ISR3DDecoderLibraryNotFound, ISLibraryNotFound);
    case kRedLibraryDescriptorsMissing:
        return invalidLibrary(optionBits);
    case ISLibraryTooOld:
        return byOptionBits(optionBits, ISRedCudaLibraryTooOld, ISRedOpenCLLibraryTooOld,
                            ISR3DDecoderLibraryTooOld, ISLibraryTooOld);
    default:
        return status;
    }
}

int LibraryLoader::Load(const std::string& path, uint32_t expectedId, uint32_t optionBits,
                        IKeyValueStore* store)
{
    if (path.empty()) {
        return ISInvalidPath;
    }
    if (count_ >= kMaximumLibraries) {
        LOG("[FAIL INT. ] loading too many libraries");
        return ISTooManyLibraries;
    }
    RedLibrary& slot = slots_[count_];
    // count_ has not moved yet, so after a failure the next call uses this same slot.
    const int status = slot.Load(path, store);
    if (status != kRedLibraryOK) {
        const int mapped = mapStatus(status, optionBits);
        LOG("[FAIL LOAD ] %d -> %d - %s\n", status, mapped, path.c_str());
        return mapped;
    }
    if (slot.id() != expectedId) {
        LOG("[FAIL ID   ] %08X\n", slot.id());
        // The slot is not counted yet, so Reset would not reach this library; it has to be
        // unloaded here.
        slot.Unload();
        return invalidLibrary(optionBits);
    }
    LOG("[OK LOAD   ]\n");
    // A handle has the same index as its slot; InitializeAll passes this table to each library.
    handles_[count_++] = slot.library().handle();
    return ISInitializeOK;
}

int LibraryLoader::Load(const std::string& folder, const ILibraryImport& imports, IKeyValueStore* store)
{
    // Folder and name are joined without a separator, so the folder text must end in one. Imports
    // already loaded stay loaded when a later one fails.
    for (size_t i = 0; i < imports.LibraryCount(); ++i) {
        const std::string name = imports.LibraryFilename(i);
        // An import names a file of the folder, never a path elsewhere.
        const std::string path = name.find('/') == std::string::npos ? folder + name : std::string();
        // A name containing a slash arrives here as an empty path, which the other Load answers
        // with ISInvalidPath.
        const int status = Load(path, imports.LibraryId(i), imports.LibraryOptions(i), store);
        if (status != ISInitializeOK) {
            return status;
        }
        if (!ValidateLibraryVersion(count_ - 1)) {
            return ISLibraryVersionMismatch;
        }
    }
    return ISInitializeOK;
}

void LibraryLoader::Reset()
{
    // Counting down from count_ keeps the unsigned index from wrapping when nothing is loaded.
    // With three libraries, slot 2 is unloaded, then slot 1, and slot 0 is left alone.
    for (size_t slot = count_; slot > 1; --slot) {
        slots_[slot - 1].Unload();
    }
    handles_.fill(nullptr);
    count_ = 0;
}

void LibraryLoader::UnloadAll()
{
    Reset();
    // Reset has already set count_ to 0, so slot 0 is unloaded without consulting it, after all
    // the others.
    slots_[0].Unload();
}

bool LibraryLoader::ValidateLibraryVersion(size_t slot) const
{
    const RedLibrary& library = slots_[slot];
    if (library.version() < kMinimumDynamicVersion) {
        LOG("[FAIL VER  ] (%u) dynamic version below ", unsigned(slot));
        LOG("%u.%u.%u\n", kMinimumDynamicVersion.major, kMinimumDynamicVersion.minor,
            kMinimumDynamicVersion.patch);
        return false;
    }
    // The check runs both ways: above, the library must be new enough for this code; here, this
    // code must be new enough for the library.
    if (library.minimumStaticVersion() > kStaticLibVersion) {
        LOG("[FAIL VER  ] (%u) static version too old: ", unsigned(slot));
        LOG("%u.%u.%u\n", kStaticLibVersion.major, kStaticLibVersion.minor, kStaticLibVersion.patch);
        return false;
    }
    return true;
}

int LibraryLoader::LoadAllSymbols(uint32_t options) const
{
    LOG("[SKIP SYM  ] NO STREAM\n");
    // Only the exact value 1 under this key turns the version match off; a missing key reads as 0
    // and leaves it on.
    const bool skipMatch = gSTORE().GetUint64(kStoreNoMatchKey) == 1;
    (void)gSTORE().GetUint64(kStoreOptionsKey);
    const auto groups = APIs();
    const RedLibrary* first = nullptr;
    for (size_t g = 0; g < groups.size(); ++g) {
        DynamicApi& group = *groups[g];
        // A group with options 0 is bound whatever the caller passes; another needs a shared bit,
        // so group options 2 are skipped under options 5. Skipping comes before the group's Reset,
        // so earlier bindings stay.
        if (group.Options() != 0 && (group.Options() & options) == 0) {
            LOG("[SKIP SYM  ] %s\n", group.Name());
            continue;
        }
        LOG("[LOAD SYM  ] %s\n", group.Name());
        group.Reset();
        const RedLibrary* provider = nullptr;
        // Slots are asked in load order and the search ends at the first that supplies the group,
        // so the load order decides between two that could.
        for (size_t slot = 0; slot < count_ && !provider; ++slot) {
            if (group.LoadSymbols(slots_[slot].library())) {
                provider = &slots_[slot];
            }
        }
        // Undoes this run from the first group to the current one, so that a failure does not
        // leave part of them bound. The status follows the failing group's own options, not the
        // caller's.
        auto fail = [&] {
            for (size_t r = 0; r <= g; ++r) {
                groups[r]->Reset();
            }
            return invalidLibrary(group.Options());
        };
        if (!provider) {
            LOG("[FAIL SYM  ] %s\n", group.Name());
            return fail();
        }
        // The first provider sets the major and minor version for all later ones; patch is not
        // compared. After 8.2.1, a provider at 8.2.5 passes and one at 8.3.0 fails.
        first = first ? first : provider;
        if (skipMatch) {
            LOG("[TEST  TEST] SKIPPING MATCH\n");
        } else if (provider->version().major != first->version().major ||
                   provider->version().minor != first->version().minor) {
            LOG("[FAIL MATCH] version ");
            LOG("%u.%u.%u\n", provider->version().major, provider->version().minor,
                provider->version().patch);
            return fail();
        }
        LOG("[OK SYM    ] %s\n", group.Name());
    }
    return ISInitializeOK;
}

int LibraryLoader::InitializeAll(IKeyValueStore* store)
{
    // Phase 1 finishes for every library before phase 2 starts for the first, and any status other
    // than 0 ends the run at once.
    for (int phase = 1; phase <= 2; ++phase) {
        LOG("[INIT%u     ]\n", unsigned(phase));
        for (size_t slot = 0; slot < count_; ++slot) {
            const int status = slots_[slot].Initialize(phase, store, handles_.data(), count_);
            if (status != 0) {
                LOG("[FAIL INIT%u] library %08X\n", unsigned(phase), slots_[slot].id());
                return status;
            }
        }
        LOG("[OK INIT%u  ]\n", unsigned(phase));
    }
    return ISInitializeOK;
}

LibraryLoader& LIBRARY_LOADER()
{
    static R3DImmortal<LibraryLoader> loader;
    return loader.get();
}

} // namespace pellix::R3DSDK
