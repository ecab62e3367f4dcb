// Data-parallel loops on a shared compute pool; the calling thread takes part.
#pragma once

#include <cstddef>
#include <functional>

namespace pellix {

// Calls fn(i) once for every i in [0, n) and returns when all calls have returned.
// Safe to nest: the caller alone can finish the loop when the pool is busy.
void parallelFor(size_t n, const std::function<void(size_t)>& fn);

} // namespace pellix
