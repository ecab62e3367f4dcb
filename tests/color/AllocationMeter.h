// Test helper: counts the bytes this program holds through operator new, now and at most since
// the last reset, so a test can bound what a piece of work costs at its peak.
#pragma once

#include <cstddef>

namespace pellix::test {

class AllocationMeter {
public:
    // Starts a new peak at the bytes held now.
    static void resetPeak();
    static size_t held();
    static size_t peak();
};

} // namespace pellix::test
