// queue_watch.cpp: orx-gem's watch on the control's message queue.
#include "gem/orx-gem/queue_watch.h"

#include <unistd.h>

#include <utility>

namespace orxgem {

// Pumps a queue whenever its descriptor turns readable, one wait at a time, and after a wake
// inside a member call stays idle until a Resume made outside one.
QueueWatch::QueueWatch(asio::io_context& io, int fd, std::function<bool()> inCall,
                       std::function<void()> pump)
    : fd_(io, ::dup(fd)), inCall_(std::move(inCall)), pump_(std::move(pump)) {}

void QueueWatch::Start() {
    Arm();
}

void QueueWatch::Resume() {
    if (!parked_ || inCall_()) return;
    parked_ = false;
    Arm();
}

void QueueWatch::Arm() {
    fd_.async_wait(asio::posix::stream_descriptor::wait_read, [this](const asio::error_code& ec) {
        if (ec) return;
        if (inCall_()) {
            parked_ = true;  // armed again by Resume
            return;
        }
        pump_();
        // async_wait completes once per call, so without this the first pump would be the last.
        Arm();
    });
}

}  // namespace orxgem
