// host_loop_posix.cpp: orx-gem's host thread on Linux: one Asio io_context
// (see host_loop.h).
#include "gem/orx-gem/host_loop.h"

#include <asio.hpp>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>

namespace orxgem {

// Each source is a one-shot Asio wait, and its handlers run on the thread inside Run or Poll; Wake
// alone comes from other threads.
struct HostLoop::Impl {
    explicit Impl(LoopCalls c) : calls(std::move(c)) {}

    void ArmQueue() {
        queue.async_wait(asio::posix::stream_descriptor::wait_read,
                         [this](const asio::error_code& ec) {
                             if (ec) return;
                             calls.queue();
                             // Armed again after the call, so a Poll nested inside calls.queue
                             // cannot enter it a second time.
                             ArmQueue();
                         });
    }

    void ArmInput() {
        asio::async_read_until(
            input, text, '\n', [this](const asio::error_code& ec, std::size_t n) {
                if (ec) return;  // the end of the input: no more lines
                std::string line(
                    asio::buffers_begin(text.data()),
                    asio::buffers_begin(text.data()) + static_cast<std::ptrdiff_t>(n));
                // n counts through the newline, and the buffer may hold more: of
                // "local\r\nquit\n", 7 bytes go and "quit\n" stays for the next read.
                text.consume(n);
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.pop_back();
                calls.line(std::move(line));
                ArmInput();
            });
    }

    LoopCalls calls;
    asio::io_context io{1};
    // A duplicate, because the Asio object closes its descriptor when destroyed; the original
    // stays open.
    asio::posix::stream_descriptor queue{io, ::dup(orxhost::QueueFd())};
    asio::posix::stream_descriptor input{io, ::dup(STDIN_FILENO)};
    asio::streambuf text{4096};  // one line at most; a longer one ends the input
    // Catches both signals from construction on; one that arrives before Run is kept until Run
    // waits for it.
    asio::signal_set signals{io, SIGINT, SIGTERM};
    asio::steady_timer timer{io};
    std::atomic<bool> wakePosted{false};
};

HostLoop::HostLoop(LoopCalls calls) : impl_(std::make_unique<Impl>(std::move(calls))) {}

HostLoop::~HostLoop() = default;

orxhost::Placement HostLoop::Placement() const {
    return {};  // headless
}

unsigned long HostLoop::Error() const {
    return 0;
}

void HostLoop::Wake() {
    Impl& m = *impl_;
    if (!m.wakePosted.exchange(true))
        asio::post(m.io, [&m] {
            // Cleared before the work, so that a Wake made during it posts another round instead
            // of being lost.
            m.wakePosted.store(false);
            m.calls.work();
        });
}

void HostLoop::WorkAfter(std::int64_t ms) {
    Impl& m = *impl_;
    if (ms < 0) {
        m.timer.cancel();
        return;
    }
    // A new expiry aborts the wait still pending, whose handler then gets an error and calls
    // nothing.
    m.timer.expires_after(std::chrono::milliseconds(ms));
    m.timer.async_wait([&m](const asio::error_code& ec) {
        if (!ec) m.calls.work();
    });
}

void HostLoop::Run() {
    Impl& m = *impl_;
    m.ArmQueue();
    m.ArmInput();
    m.signals.async_wait([&m](const asio::error_code& ec, int) {
        if (!ec) m.io.stop();
    });
    m.io.run();
}

void HostLoop::Quit() {
    impl_->io.stop();
}

void HostLoop::Poll() {
    impl_->io.poll();
}

}  // namespace orxgem
