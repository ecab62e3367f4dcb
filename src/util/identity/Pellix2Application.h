// Identity of the second product version; its distributedId is the name under which the
// controlling parent application registers.
#pragma once

#include "util/identity/PellixApplication.h"

namespace pellix {

class Pellix2Application : public PellixApplication {
public:
    static Pellix2Application& sharedInstance();

    std::string applicationTitle() const override;
    std::string currentExecutableTitle() const override;
    std::string applicationId() const override;
    std::string distributedId() const override;
    std::string bundleId() const override;
    std::string defaultLocation() const override;
    std::string homepage() const override;
    std::string downloadFilePath() const override;
    std::string preferencesDefaultPathKey() const override;
};

} // namespace pellix
