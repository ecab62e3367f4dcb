// Process-wide SDK state that is never destroyed: a decode still running on another thread while
// the process exits keeps a bound decoder library and its entry tables to the end.
#pragma once

#include <new>
#include <utility>

namespace pellix::R3DSDK {

template <class T>
class R3DImmortal {
public:
    template <class... Args>
    explicit R3DImmortal(Args&&... args)
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    R3DImmortal(const R3DImmortal&) = delete;
    R3DImmortal& operator=(const R3DImmortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace pellix::R3DSDK
