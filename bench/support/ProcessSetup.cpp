// Sets the benchmark process up as the player's main sets itself up, before any thread starts, so
// that the figures are the player's.
#include "base/AllocatorArenas.h"

namespace {

const bool processSetUp = [] {
    pellix::limitAllocatorArenas();
    return true;
}();

} // namespace
