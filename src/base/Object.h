// The base of values that are objects (a colour transformer, a reader) so they can travel
// inside a Value or a Dictionary.
#pragma once

namespace pellix {

class Object {
public:
    virtual ~Object() = default;
};

} // namespace pellix
