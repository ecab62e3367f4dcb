// Large blocks on pages of their own: aligned for huge pages, advised to use them where a whole
// one fits, writable to their last byte, and gone from the process once given back.
#include "base/HugePageBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace pellix {
namespace {

struct Mapping {
    bool found = false;
    bool hugePagesAdvised = false;
};

// The mapping that holds the address, as /proc/self/smaps tells it.
Mapping mappingAt(const void* address)
{
    const auto wanted = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    Mapping mapping;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') {
            if (mapping.found) {
                break; // past the one wanted
            }
            mapping.found = start <= wanted && wanted < end;
        } else if (mapping.found && line.rfind("VmFlags:", 0) == 0) {
            mapping.hugePagesAdvised = line.find(" hg") != std::string::npos;
        }
    }
    return mapping;
}

TEST(HugePageBlocks, BlocksAreAlignedExactAndAdvisedWhereAHugePageFits)
{
    struct Case {
        size_t bytes;
        bool advised;
    };
    for (const Case c :
         {Case{(size_t(1) << 20) + 1, false}, Case{kHugePageBytes, true}, Case{3840 * 2160 * 3, true}}) {
        auto* block = static_cast<unsigned char*>(mapHugePageBlock(c.bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePageBytes, 0u) << c.bytes;
        std::memset(block, 0x5a, c.bytes);
        EXPECT_EQ(block[c.bytes - 1], 0x5a);
        const Mapping mapping = mappingAt(block);
        ASSERT_TRUE(mapping.found) << c.bytes;
        EXPECT_EQ(mapping.hugePagesAdvised, c.advised) << c.bytes;
        unmapHugePageBlock(block, c.bytes);
        EXPECT_FALSE(mappingAt(block).found) << c.bytes;
    }
}

} // namespace
} // namespace pellix
