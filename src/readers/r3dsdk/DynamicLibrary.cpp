#include "readers/r3dsdk/DynamicLibrary.h"

#include "readers/r3dsdk/LibraryPathSafety.h"
#include "readers/r3dsdk/R3DLog.h"

#include <dlfcn.h>

namespace pellix::R3DSDK {

DynamicLibrary::~DynamicLibrary()
{
    unload();
}

bool DynamicLibrary::load(const std::string& path, std::string& error)
{
    unload();
    // A bare name would make dlopen search the system's folders; only a path is opened.
    if (path.find('/') == std::string::npos) {
        error = "not a path: " + path;
        return false;
    }
    // Only from where no one but this user and root can change it, by its real path, so that a
    // link changed after the check is not followed.
    const auto real = LibraryPathSafety::safeRealPath(path, &error);
    if (!real) {
        return false;
    }
    handle_ = dlopen(real->c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) {
        const char* text = dlerror();
        error = text ? text : "unknown error";
        return false;
    }
    return true;
}

void DynamicLibrary::takeOver(void* handle)
{
    unload();
    handle_ = handle;
    takenOver_ = true;
}

bool DynamicLibrary::unload(std::string& error)
{
    bool closed = true;
    if (handle_ && !takenOver_ && dlclose(handle_) != 0) {
        const char* text = dlerror();
        error = text ? text : "unknown error";
        closed = false;
    }
    handle_ = nullptr;
    takenOver_ = false;
    return closed;
}

void DynamicLibrary::unload()
{
    std::string ignored;
    unload(ignored);
}

void* DynamicLibrary::getSymbol(const char* name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

bool DynamicLibrary::getSymbols(bool loud, const std::vector<std::pair<void**, const char*>>& symbols) const
{
    bool all = true;
    for (const auto& [pointer, name] : symbols) {
        *pointer = getSymbol(name);
        if (!*pointer) {
            all = false;
            if (loud) {
                LOG("Import not found: %s\n", name);
            }
        }
    }
    return all;
}

} // namespace pellix::R3DSDK
