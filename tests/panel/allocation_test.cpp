// Stores and reads of the panel model allocate nothing: every heap
// allocation of this test program is counted, on the thread that makes it.
#include "panel/members.h"
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>

namespace {
// Counts calls to the replaced global operator new while a table of panel stores and reads runs,
// and expects the count to stay at zero. The deletes only free, so even a temporary that is
// released at once still shows. Cases run in table order on one panel state, and later reads
// depend on what earlier rows stored.
thread_local int allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would pass for a failed allocation, so a zero-byte request
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace orx {
namespace {

TEST(PanelAllocation, StoresAndReadsAllocateNothing) {
    PanelReset();
    std::array<char, 4> small{};
    std::array<char, 64> text{};
    struct Case {
        const char* name;
        int (*run)(std::span<char> small, std::span<char> text);
    };
    const Case kCases[] = {
        {"fixed-point store of a long text",
         [](std::span<char>, std::span<char>) -> int {
             // Too long for the inline buffer of common std::string implementations, so a copy
             // into a string would be counted.
             return PanelStorePrmt(810, 3, 9, "   -0000000030.50000000", false);
         }},
        {"integer store of a long text",
         [](std::span<char>, std::span<char>) -> int {
             return PanelStorePrmt(122, 0, 4, "            0000000000007", false);
         }},
        {"text store",
         [](std::span<char>, std::span<char>) -> int {
             return PanelStorePrmt(116, 3, 2, "abcdefgh", false);
         }},
        {"slot text store",
         [](std::span<char>, std::span<char>) -> int {
             return PanelStorePrmt(116, 1, 2, "LOT42", false);
         }},
        {"slot text read, cut",
         [](std::span<char> s, std::span<char>) -> int {
             // LOT42 comes from the row before; the result is its full length 5, though only three
             // characters and the NUL fit.
             return PrmtGetCall(116, 1, s.data(), s.size(), 1) == 5 ? 0 : 1;
         }},
        {"slot text length",
         [](std::span<char>, std::span<char>) -> int {
             return PrmtGetCall(116, 1, nullptr, 0, 1) == 5 ? 0 : 1;
         }},
        {"field text read",
         [](std::span<char>, std::span<char> t) -> int {
             return PfldGetCall(1, 90, t.data(), t.size(), 1) == 29 ? 0 : 1;
         }},
        {"fixed-point read",
         [](std::span<char>, std::span<char> t) -> int {
             return PrmtGetCall(810, 3, t.data(), t.size(), 1) == -305 ? 0 : 1;
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Cleared after SCOPED_TRACE, whose own message may allocate.
        allocations = 0;
        EXPECT_EQ(c.run(small, text), 0);
        EXPECT_EQ(allocations, 0);
    }
    PanelReset();
}

}  // namespace
}  // namespace orx
