// The once-only singleton every utility class reaches through its own sharedInstance(): created
// on first use under the static-initialisation guard and kept for the life of the process.
#pragma once

#include <memory>

namespace pellix {

template <class T>
std::shared_ptr<T> hdfSharedInstance()
{
    // Deliberately never destroyed: utilities may be used from threads that outlive statics.
    static const auto* instance = new std::shared_ptr<T>(std::make_shared<T>());
    return *instance;
}

} // namespace pellix
