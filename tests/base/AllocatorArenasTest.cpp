// The C library tunables the player restarts itself with.
#include "base/AllocatorArenas.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

// An unset or empty value yields the setting alone; other tunables are kept and the setting is
// joined on with a colon.
TEST(AllocatorArenas, HugePagesAreAddedToTheTunablesUnlessTheyAlreadySayHow)
{
    struct Case {
        const char* current;
        std::optional<std::string> wanted;
    };
    // No result means there is nothing to change: a hugetlb entry with whatever value, anywhere in
    // the list, is left as it is.
    const Case cases[] = {
            {nullptr, "glibc.malloc.hugetlb=1"},
            {"", "glibc.malloc.hugetlb=1"},
            {"glibc.malloc.arena_max=4", "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=1"},
            {"glibc.malloc.hugetlb=1", std::nullopt},
            {"glibc.malloc.hugetlb=0", std::nullopt}, // the user's own choice
            {"glibc.malloc.arena_max=4:glibc.malloc.hugetlb=2", std::nullopt},
    };
    for (const Case& c : cases) {
        // Streaming a null char pointer is not allowed, hence the substitute text.
        EXPECT_EQ(tunablesWithHugePages(c.current), c.wanted) << (c.current ? c.current : "(unset)");
    }
}

} // namespace
} // namespace pellix
