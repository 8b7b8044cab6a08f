// The link thread writes fields, parameters, texts and the current page
// while the host thread reads them (run under ThreadSanitizer).
#include "panel/members.h"
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

namespace orx {
namespace {

TEST(PanelThreads, LinkWritesWhileHostReads) {
    PanelReset();
    constexpr int kRounds = 2000;
    std::thread link([] {
        for (int i = 0; i < kRounds; ++i) {
            PanelSetField(1, 24 + i % 64, i);
            PanelSetFieldText(1, i % 4, i % 2 != 0 ? "RUNNING" : "STOPPED STOPPED");
            TextSlotSet(1 + i % 4, std::to_string(i));
            (void)PanelStorePrmt(131, 2 + i % 80, 6, std::to_string(i % 199), false);
            (void)PanelStorePrmt(116, 3, 2, i % 2 != 0 ? "ABCD" : "WXYZWXYZ", false);
            PanelSetCurrentPage(static_cast<std::int16_t>(i % 3));
        }
    });
    std::array<char, 32> text{};
    std::int64_t sum = 0;
    for (int i = 0; i < kRounds; ++i) {
        sum += PfldGetCall(1, static_cast<std::int16_t>(24 + i % 64), text.data(), text.size(), 1);
        sum += PfldGetCall(1, static_cast<std::int16_t>(i % 4), text.data(), text.size(), 1);
        sum += PrmtGetCall(131, static_cast<std::int16_t>(2 + i % 80), text.data(), text.size(), 1);
        sum += PrmtGetCall(116, 3, text.data(), text.size(), 1);
        sum += TextSlotGet(1 + i % 4, text);
        sum += PageGetCall(0) + PageMemCall(2);
    }
    link.join();
    EXPECT_NE(sum, -1);  // the reads themselves are what the sanitizer watches
    const std::string t = PanelPrmtText(116, 3);
    EXPECT_TRUE(t == "ABCD" || t == "WXYZWXYZ");
    PanelReset();
}

}  // namespace
}  // namespace orx
