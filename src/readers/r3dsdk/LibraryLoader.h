// The libraries of RED's decoder loaded in this process (at most 20, in load order), their
// native handles, and the binding of the API groups to them.
#pragma once

#include "readers/r3dsdk/RedLibrary.h"

#include <array>
#include <string>

namespace pellix::R3DSDK {

class LibraryLoader {
public:
    static constexpr size_t kMaximumLibraries = 20;

    // Loads the library into the next slot and checks its id; answers an initialise status.
    int Load(const std::string& path, uint32_t expectedId, uint32_t optionBits, IKeyValueStore* store);
    // Loads each import from the folder and checks its version.
    int Load(const std::string& folder, const ILibraryImport& imports, IKeyValueStore* store);
    // Unloads from the last library down to the second; the first stays.
    void Reset();
    // Unloads every library.
    void UnloadAll();
    // Binds every group that the options allow; on failure every group up to it is reset.
    int LoadAllSymbols(uint32_t options) const;
    // Initialise phases 1 and 2 of every library, in load order.
    int InitializeAll(IKeyValueStore* store);

    size_t count() const { return count_; }
    RedLibrary& library(size_t slot) { return slots_[slot]; }
    bool ValidateLibraryVersion(size_t slot) const;

    // The status for a library failure under the import's option bits.
    static int mapStatus(int status, uint32_t optionBits);

private:
    std::array<RedLibrary, kMaximumLibraries> slots_;
    std::array<void*, kMaximumLibraries> handles_{};
    size_t count_ = 0;
};

LibraryLoader& LIBRARY_LOADER();

} // namespace pellix::R3DSDK
