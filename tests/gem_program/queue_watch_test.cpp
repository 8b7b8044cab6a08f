// orx-gem's watch on the control's queue: a message waiting while a member
// call is under way parks the watch (the call's wait polls the io_context
// from its idle hook, and a watch armed again there would run without end),
// and the watch pumps once the call has returned. An eventfd plays the
// queue's descriptor: readable while it holds a count.
#include "gem/orx-gem/queue_watch.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

class GemQueueWatch : public testing::Test {
  protected:
    void SetUp() override { ASSERT_GE(fd_, 0); }
    void TearDown() override { ::close(fd_); }

    void Post() {
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    // What the io_context runs without blocking, as the idle hook's poll
    // does, up to a bound that only a watch running again and again reaches.
    int Poll() {
        int ran = 0;
        while (ran < 1000 && io_.poll_one() != 0) ++ran;
        return ran;
    }

    asio::io_context io_{1};
    // orx-gem's loop always has more to wait for (signals, standard input).
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    int fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    bool inCall_ = false;
    int pumped_ = 0;
    orxgem::QueueWatch watch_{io_, fd_, [this] { return inCall_; }, [this] {
                                  ++pumped_;
                                  std::uint64_t n = 0;  // the queue emptied
                                  static_cast<void>(::read(fd_, &n, sizeof n));
                              }};
};

TEST_F(GemQueueWatch, PumpsWhatArrives) {
    watch_.Start();
    EXPECT_EQ(Poll(), 0);
    Post();
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(pumped_, 1);
    Post();
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(pumped_, 2);
}

TEST_F(GemQueueWatch, AMessageDuringACallParksTheWatchUntilTheCallReturns) {
    watch_.Start();
    inCall_ = true;
    Post();
    EXPECT_EQ(Poll(), 1);  // once, not again and again
    EXPECT_TRUE(watch_.Parked());
    EXPECT_EQ(pumped_, 0);  // the call's wait takes the messages itself
    watch_.Resume();        // still inside the call: stays parked
    EXPECT_EQ(Poll(), 0);
    inCall_ = false;
    watch_.Resume();
    EXPECT_FALSE(watch_.Parked());
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(pumped_, 1);
    Post();
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(pumped_, 2);
}

}  // namespace
