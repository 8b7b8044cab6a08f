// queue_watch.h: orx-gem's watch on the control's message queue.
//
// The host thread's io_context waits for the queue's descriptor (readable
// while a message waits, host/control_host.h) and pumps the queue when it
// is. While a member of the control waits for the handler, the wait takes
// the queue's messages itself and polls the io_context from its idle hook:
// a watch that fires then parks instead of pumping (a message dispatched
// here could be the one that ends the wait) and is not armed again (the
// descriptor would still be readable, and the hook's poll would run the
// watch again and again without returning). Resume arms it again once the
// call has returned. Host thread only.
#pragma once

#include <asio.hpp>

#include <functional>

namespace orxgem {

class QueueWatch {
  public:
    // `fd` is duplicated (the queue keeps its own). `inCall`: a member call
    // of the control is under way; `pump`: dispatch the queue's messages.
    QueueWatch(asio::io_context& io, int fd, std::function<bool()> inCall,
               std::function<void()> pump);

    // Starts watching.
    void Start();
    // After a member call has returned: watches again if the watch parked.
    void Resume();
    bool Parked() const { return parked_; }

  private:
    void Arm();

    asio::posix::stream_descriptor fd_;
    std::function<bool()> inCall_;
    std::function<void()> pump_;
    bool parked_ = false;
};

}  // namespace orxgem
