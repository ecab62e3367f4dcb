// One loaded library of RED's decoder: its identity and versions read from its descriptors, its
// initialise and finalise entries, and the open library itself.
#pragma once

#include "readers/r3dsdk/DynamicLibrary.h"
#include "readers/r3dsdk/R3DDecoderInterface.h"
#include "readers/r3dsdk/R3DVersion.h"

#include <string>

namespace pellix::R3DSDK {

enum RedLibraryStatus : int {
    kRedLibraryOK = 0,
    kRedLibraryNotLoadable = 1,
    kRedLibraryDescriptorsMissing = 7,
};

class RedLibrary {
public:
    static constexpr size_t kBuildNameSize = 128;

    RedLibrary() = default;
    ~RedLibrary();
    RedLibrary(const RedLibrary&) = delete;
    RedLibrary& operator=(const RedLibrary&) = delete;

    // Opens the file, finds the descriptors and, with a store, runs initialise phase 0.
    int Load(const std::string& path, IKeyValueStore* store);
    // Takes over a library the host opened; no initialise call.
    int Load(void* handle);
    int Initialize(int phase, IKeyValueStore* store, void* const* handles, size_t count);
    // Finalises an initialised library, closes it and clears every field.
    void Unload();

    bool isLoaded() const { return library_.handle() != nullptr; }
    const DynamicLibrary& library() const { return library_; }
    uint32_t id() const { return id_; }
    Version version() const { return version_; }
    Version minimumStaticVersion() const { return minimumStatic_; }
    const char* buildName() const { return buildName_; }
    // The folder the library redirects to; empty for none.
    std::string redirect() const;
    // Lets the library list its imports; answers the option bits it did not recognise.
    uint32_t GetDynamicImports(ILibraryImport& imports) const;
    void Log() const;

private:
    int loadDescriptors(IKeyValueStore* store);
    void clear();

    uint32_t id_ = 0;
    Version version_;
    Version minimumStatic_;
    Version staticInDynamic_;
    char buildName_[kBuildNameSize + 1] = {};
    char staticBuildName_[kBuildNameSize + 1] = {};
    LibInitializeFn initialize_ = nullptr;
    LibFinalizeFn finalize_ = nullptr;
    DynamicLibrary library_;
    bool initialized_ = false;
};

} // namespace pellix::R3DSDK
