// One API group of RED's decoder library: a table of entry points looked up by name, all or none
// from one library. An entry of a group that is not loaded is never handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellix::R3DSDK {

class DynamicLibrary;

class DynamicApi {
public:
    DynamicApi(const char* name, uint32_t options, std::vector<const char*> entryNames);
    DynamicApi(const DynamicApi&) = delete;
    DynamicApi& operator=(const DynamicApi&) = delete;

    const char* Name() const { return name_; }
    // 0: always bound; otherwise bound only when the initialise options share a bit with it.
    uint32_t Options() const { return options_; }
    bool Loaded() const { return loaded_; }
    // Looks every entry point up in the library; true (and loaded) only when all were found.
    bool LoadSymbols(const DynamicLibrary& library);
    void Reset();
    size_t entryCount() const { return names_.size(); }

    // The entry point as its function type; null unless the group is loaded.
    template <class Fn>
    Fn entry(size_t index) const
    {
        return loaded_ && index < slots_.size() ? reinterpret_cast<Fn>(slots_[index]) : nullptr;
    }

private:
    const char* name_;
    uint32_t options_;
    std::vector<const char*> names_;
    std::vector<void*> slots_;
    bool loaded_ = false;
};

} // namespace pellix::R3DSDK
