// host_port.h: the equipment model's port to the control (gem/control_port.h)
// over the one host of the control (host/control_host.h).
//
// Each Arg becomes the VARIANTARG the member takes: Short and Long by value;
// BufRef and TextRef as a BSTR by reference made from the text's bytes, one
// character each (a work area keeps its size; a text comes back up to its
// first NUL); ShortRef and LongRef as the first element of an array of the
// span's length by reference, copied back after the call. Host thread only.
#pragma once

#include "gem/control_port.h"

#include <host/control_host.h>

namespace gem::hosted {

class HostControlPort final : public gem::ControlPort {
  public:
    explicit HostControlPort(orxhost::ControlHost& host) : host_(host) {}

    gem::CallResult Call(std::int32_t dispid, std::span<gem::Arg> args) override;
    // The control's Handle, read once it is created (0 before).
    std::int32_t Window() const override;

  private:
    orxhost::ControlHost& host_;
    mutable std::int32_t window_ = 0;
};

}  // namespace gem::hosted
