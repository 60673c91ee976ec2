#include "core/large_table_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zarp {
namespace {

// One size below the huge-page threshold (ordinary heap) and one of several huge pages with a ragged
// end (anonymous mapping): both start as zeros and copy into storage of their own.
TEST(LargeTable, StartsAsZerosAndCopiesIntoItsOwnStorage) {
    for (std::size_t n : {std::size_t{1000}, (std::size_t{5} << 20) / sizeof(double) + 3}) {
        LargeTable<double> t(n);
        ASSERT_EQ(t.size(), n);
        for (std::size_t i = 0; i < n; i += 509) ASSERT_EQ(t[i], 0.0) << i;
        EXPECT_EQ(t[n - 1], 0.0);
        t[0] = 1.5;
        t[n - 1] = -2.5;

        LargeTable<double> c = t;
        EXPECT_NE(c.data(), t.data());
        EXPECT_TRUE(c == t);
        c[n - 1] = 7.0;
        EXPECT_FALSE(c == t);
        EXPECT_EQ(t[n - 1], -2.5);

        LargeTable<double> moved = std::move(c);
        EXPECT_TRUE(c.empty());
        EXPECT_EQ(moved[n - 1], 7.0);
    }
}

#if defined(__linux__)
TEST(LargeTable, LargeBlocksStartOnAHugePage) {
    LargeTable<double> t((std::size_t{3} << 20) / sizeof(double));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t.data()) % large_table::kHugePage, 0u);
}
#endif

}  // namespace
}  // namespace zarp
