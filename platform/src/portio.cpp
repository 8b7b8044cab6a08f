// portio.cpp: _inpw/_outpw dispatch to the active port backend.
//
// The active backend and its data travel together in one record behind one
// atomic pointer, so a reader never sees the table of one backend with the
// data of another. PortSetActive is called only while no thread does port
// I/O (before the link thread starts, after it has stopped); the record it
// replaces is therefore freed at once.
#include "portio.h"

#include <atomic>

namespace {

struct Active {
    const PortBackend* backend;  // never NULL in a published record
    void* self;                  // the backend's data, as its open returned it
};

std::atomic<Active*> g_active{nullptr};

}  // namespace

extern "C" {

void PortSetActive(const PortBackend* backend, void* self) {
    Active* next = backend != nullptr ? new Active{backend, self} : nullptr;
    Active* old = g_active.exchange(next, std::memory_order_acq_rel);
    if (old == nullptr) {
        return;
    }
    // Setting the same opened backend again must not close it under itself.
    const bool same = backend == old->backend && self == old->self;
    if (!same && old->backend->close != nullptr) {
        old->backend->close(old->self);
    }
    delete old;
}

const PortBackend* PortActive(void) {
    const Active* active = g_active.load(std::memory_order_acquire);
    return active != nullptr ? active->backend : nullptr;
}

unsigned short _inpw(unsigned short port) {
    const Active* active = g_active.load(std::memory_order_acquire);
    if (active == nullptr) {
        return 0xFFFF;
    }
    return active->backend->in16(active->self, port);
}

unsigned short _outpw(unsigned short port, unsigned short value) {
    const Active* active = g_active.load(std::memory_order_acquire);
    if (active != nullptr) {
        active->backend->out16(active->self, port, value);
    }
    return value;
}

}  // extern "C"
