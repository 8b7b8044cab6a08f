// The device, tray and test-site pages: device code, site arrangement and
// layout, the pocket geometry sets, and pages 108, 117, 121, 151 and 152.
#include "model_fixture.h"
#include "panel/sort.h"

namespace orx::test {
namespace {

using DeviceTest = ModelTest;

// ---------------------------------------------------------------------------
// Pocket geometry (pages 103 and 141)
// ---------------------------------------------------------------------------

// The geometry check as page 103's key 0 and page 141's keys 2, 3, 6 and 7
// answer it.
TEST_F(DeviceTest, GeometryCheckOnEveryKey) {
    struct Case {
        const char* name;
        std::int16_t page;  // the set changed: 103 (quantity q at q + 1) or 141
        int quantity;       // 0 pitch X, 1 pitch Y, 5 size X, 6 size Y, 7 count X, 8 count Y
        std::int32_t value;
        std::int32_t independent;  // 103.0
        int result;
    };
    for (const Case& c : {
             Case{"load state", 103, 0, 2000, 0, 0},
             Case{"set 1: 5 x 20.00 reaches size X 100.0", 103, 5, 1000, 1, 17},
             Case{"set 1: size X 100.1 passes", 103, 5, 1001, 1, 0},
             Case{"set 1: Y, 11 x 25.10 reaches 276.1", 103, 6, 2761, 1, 17},
             Case{"set 1: Y, 11 x 25.10 under 276.2", 103, 6, 2762, 1, 0},
             Case{"set 2: count X 7 under size X 135.8", 141, 7, 7, 1, 0},
             Case{"set 2: count X 8 reaches 140.0", 141, 7, 8, 1, 17},
             Case{"set 2: count Y 1 never overlaps", 141, 8, 1, 1, 0},
             Case{"linked sets differ in the offset", 141, 3, 4000, 0, 17},
             Case{"independent sets may differ", 141, 3, 4000, 1, 0},
         }) {
        SCOPED_TRACE(c.name);
        PanelReset();
        Set(103, 0, c.independent);
        Set(103, 1, 2000);  // pitch X 20.00 in both sets, count X 6
        Set(141, 0, 2000);
        Set(c.page, c.page == 103 ? c.quantity + 1 : c.quantity, c.value);
        EXPECT_EQ(Key(103, 0), c.result);
        for (int key : {2, 3, 6, 7}) EXPECT_EQ(Key(141, key), c.result) << "141 key " << key;
        for (int key : {0, 1, 4, 5}) EXPECT_EQ(Key(141, key), 0) << "141 key " << key;
    }
}

// A large count and pitch from outside data are compared without overflow.
TEST_F(DeviceTest, GeometryCheckWithoutOverflow) {
    Set(103, 0, 1);
    Set(103, 8, 2147483647);
    Set(103, 1, 2147483647);
    EXPECT_EQ(Key(103, 0), 17);
}

// ---------------------------------------------------------------------------
// Slot capacity (page 106 key 0 and the pocket pitch)
// ---------------------------------------------------------------------------

TEST_F(DeviceTest, CapacityRule) {
    struct Case {
        const char* name;
        std::int32_t kind;   // MachineConfig word 1
        std::int32_t pitch;  // 103.3 in tenths
        std::int32_t value;  // 106.2 before
        std::int32_t capacity;
        std::int32_t after;  // 106.2 after
    };
    for (const Case& c : {Case{"kind 0, 5.9: 1365 / 59", 0, 59, 20, 23, 20},
                          Case{"kind 0, 12.0: 1365 / 120", 0, 120, 20, 11, 11},
                          Case{"kind 1, 5.9: 1225 / 59", 1, 59, 21, 20, 20},
                          Case{"kind 2, 3.0: 865 / 30", 2, 30, 20, 28, 20},
                          Case{"kind 3 has no capacity", 3, 59, 20, 0, 0},
                          Case{"pitch 0 from outside data", 0, 0, 20, 0, 0}}) {
        SCOPED_TRACE(c.name);
        PanelReset();
        MachineConfig[1] = c.kind;
        Set(103, 3, c.pitch);
        Set(106, 2, c.value);
        EXPECT_EQ(Key(106, 0), 0);
        EXPECT_EQ(HandlerKind.load(), c.kind);
        EXPECT_EQ(Value(106, 2), c.after);
        EXPECT_EQ(Max(106, 2), c.capacity);
        EXPECT_EQ(Max(106, 41), c.capacity);
        EXPECT_EQ(PanelReadField(106, 0, {}, 1), c.capacity);
    }
}

TEST_F(DeviceTest, PocketPitchRunsTheCapacityRule) {
    // Page 103's pocket pitch takes the handler kind anew; page 141's uses
    // the kind last taken.
    MachineConfig[1] = 2;
    ASSERT_EQ(Store(103, 3, "10.0"), 0);
    EXPECT_EQ(HandlerKind.load(), 2);
    EXPECT_EQ(SlotCapacity.load(), 8);  // 865 / 100
    EXPECT_EQ(Value(106, 2), 8);
    MachineConfig[1] = 0;
    ASSERT_EQ(Store(141, 2, "5.0"), 0);  // linked: 103.3 becomes 5.0 too
    EXPECT_EQ(Value(103, 3), 50);
    EXPECT_EQ(HandlerKind.load(), 2);
    EXPECT_EQ(SlotCapacity.load(), 17);  // 865 / 50
    EXPECT_EQ(Value(106, 2), 8);
}

}  // namespace
}  // namespace orx::test
