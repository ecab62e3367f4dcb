// The shuttle control's transformer: it has no shuttle value to give and answers nothing.
#pragma once

#include "base/Value.h"

namespace pellix {

class PXPShuttleValueTransformer {
public:
    static constexpr bool allowsReverseTransformation() { return false; }
    Value transformedValue(const Value&) const { return Value(); }
};

} // namespace pellix
