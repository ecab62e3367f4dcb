// The next-free-id rule shared by track ids and channel ids.
#pragma once

#include "base/Log.h"

#include <climits>
#include <functional>

namespace pellix {

// The preferred id when it is not in use, else the first larger id that is not. Past INT_MAX
// there is no larger id: the preferred one is answered and the failure logged.
inline int AVMNextFreeId(int preferredId, const std::function<bool(int)>& inUse)
{
    for (long long id = preferredId; id <= INT_MAX; ++id) {
        if (!inUse(static_cast<int>(id))) {
            return static_cast<int>(id);
        }
    }
    logf("no free id at or above {}", preferredId);
    return preferredId;
}

} // namespace pellix
