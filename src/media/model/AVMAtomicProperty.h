// A value read and written whole from any thread: the stand-in for an atomic property whose
// type is too large (or not trivially copyable) for std::atomic.
#pragma once

#include "base/Guarded.h"

namespace pellix {

template <class T>
using AVMAtomicProperty = Guarded<T>;

} // namespace pellix
