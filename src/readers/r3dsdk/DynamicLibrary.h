// One shared library opened by path (lazy binding, local symbols) or taken over from a handle the
// host opened itself; closes what it opened, never what it took over.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pellix::R3DSDK {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // False with the system's error text.
    bool load(const std::string& path, std::string& error);
    void takeOver(void* handle);
    // Closes an opened library; false with the error text when that fails.
    bool unload(std::string& error);
    void unload();

    void* handle() const { return handle_; }
    bool takenOver() const { return takenOver_; }
    void* getSymbol(const char* name) const;
    // Fills every pointer; true only when all were found. Loud: each miss is logged.
    bool getSymbols(bool loud, const std::vector<std::pair<void**, const char*>>& symbols) const;

private:
    void* handle_ = nullptr;
    bool takenOver_ = false;
};

} // namespace pellix::R3DSDK
