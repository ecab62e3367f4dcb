// The shape every camera-maker utility shares: a class of its own (so equality by class tells
// them apart), its identity from the maker table, and its own once-only singleton.
#pragma once

#include "formats/HDFSharedInstance.h"
#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

// Self is the utility class itself; Base the utility it refines; Roles the protocols it adopts.
template <class Self, const HDFUtilityIdentity& Identity, class Base = HDFUtility, class... Roles>
class HDFMakerUtility : public Base, public Roles... {
public:
    HDFMakerUtility() { this->setIdentity(Identity); }

    static std::shared_ptr<Self> sharedInstance() { return hdfSharedInstance<Self>(); }
};

} // namespace pellix
