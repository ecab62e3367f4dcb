// Identity of the first product version.
#pragma once

#include "util/identity/KRVApplication.h"

namespace pellix {

class PellixApplication : public KRVApplication {
public:
    static PellixApplication& sharedInstance();

    std::string applicationTitle() const override;
    std::string distributedId() const override;
    std::string defaultLocation() const override;
};

} // namespace pellix
