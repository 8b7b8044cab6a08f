// orx-gem's host loop on Linux: while a member of the control waits, the
// wait runs the loop's Poll as its idle hook and takes the queue's
// messages itself; a message waiting then is left to it (the loop's watch
// on the queue, armed again there, would find the queue still readable and
// run without end inside Poll). Once the member has returned, the loop
// pumps the queue again.
#include "gem/orx-gem/host_loop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

namespace {

TEST(GemHostLoop, AMessageWaitingDuringAMembersWaitIsLeftToTheWait) {
    std::unique_ptr<orxgem::HostLoop> loop;
    int pumps = 0;         // calls.queue
    int works = 0;         // calls.work
    bool inWait = false;
    int pumpsInWait = 0;
    orxgem::LoopCalls calls;
    calls.queue = [&] {
        ++pumps;
        if (inWait) {
            // A watch run again and again ends here, so that Poll returns.
            if (++pumpsInWait >= 1000) loop->Quit();
            return;
        }
        static_cast<void>(orxhost::Pump());  // the queue emptied
        loop->Quit();
    };
    calls.work = [&] {
        if (++works > 1) {  // the bound: the queue was never pumped again
            loop->Quit();
            return;
        }
        // A member's wait: a message on the queue, three idle rounds.
        ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0));
        inWait = true;
        for (int round = 0; round < 3; ++round) loop->Poll();
        inWait = false;
        loop->WorkAfter(10000);
    };
    calls.line = [](std::string) {};
    loop = std::make_unique<orxgem::HostLoop>(calls);
    loop->Wake();
    loop->Run();
    EXPECT_EQ(pumpsInWait, 0) << "the loop pumped inside the wait (1000: again and again)";
    EXPECT_EQ(works, 1) << "the queue was not pumped once the member had returned";
    EXPECT_EQ(pumps - pumpsInWait, 1);
    static_cast<void>(orxhost::Pump());
}

}  // namespace
