// portio.cpp: _inpw/_outpw and port programs, dispatched to the active port
// backend.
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

constexpr int kPauseCount = 100;  // empty iterations after a PORT_OP_WRITE_PAUSE write

void PauseBriefly() {
    for (int i = 0; i < kPauseCount; ++i) __asm__ __volatile__("" ::: "memory");
}

bool HasMember(const PortBackend* backend, int version) {
    return backend->version >= version;
}

}  // namespace

extern "C" {

void PortSetActive(const PortBackend* backend, void* self) {
    // The same opened backend again changes nothing: its record stays, so a
    // thread reading it (PortActive) never reads a freed one.
    if (const Active* current = g_active.load(std::memory_order_acquire);
        current != nullptr && backend == current->backend && self == current->self) {
        return;
    }
    Active* next = backend != nullptr ? new Active{backend, self} : nullptr;
    Active* old = g_active.exchange(next, std::memory_order_acq_rel);
    if (old == nullptr) {
        return;
    }
    if (old->backend->close != nullptr) {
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

long PortProgramValues(const PortOp* ops, size_t count) {
    if (count > PORT_PROGRAM_MAX_OPS || (ops == nullptr && count > 0)) {
        return -1;
    }
    long values = 0;
    for (size_t i = 0; i < count; ++i) {
        switch (ops[i].code) {
            case PORT_OP_READ:
            case PORT_OP_READ_STOP:
                ++values;
                break;
            case PORT_OP_READ_REPEAT:
                values += ops[i].arg;
                break;
            case PORT_OP_WRITE:
            case PORT_OP_WRITE_PAUSE:
                break;
            default:
                return -1;
        }
        if (values > PORT_PROGRAM_MAX_VALUES) {
            return -1;
        }
    }
    return values;
}

int PortRunEach(const PortBackend* backend, void* self, const PortOp* ops, size_t count,
                unsigned short* values, size_t capacity, size_t* got) {
    size_t n = 0;
    if (got != nullptr) {
        *got = 0;
    }
    const long need = PortProgramValues(ops, count);
    if (backend == nullptr || need < 0 || static_cast<size_t>(need) > capacity ||
        (values == nullptr && need > 0)) {
        return PORT_RUN_GONE;
    }
    int result = PORT_RUN_DONE;
    for (size_t i = 0; i < count && result == PORT_RUN_DONE; ++i) {
        const PortOp& op = ops[i];
        switch (op.code) {
            case PORT_OP_READ:
                values[n++] = backend->in16(self, op.port);
                break;
            case PORT_OP_READ_STOP:
                values[n] = backend->in16(self, op.port);
                if ((values[n++] & op.arg) != 0) {
                    result = PORT_RUN_STOPPED;
                }
                break;
            case PORT_OP_READ_REPEAT:
                for (unsigned k = 0; k < op.arg; ++k) {
                    values[n++] = backend->in16(self, op.port);
                }
                break;
            case PORT_OP_WRITE:
                backend->out16(self, op.port, op.arg);
                break;
            case PORT_OP_WRITE_PAUSE:
                backend->out16(self, op.port, op.arg);
                PauseBriefly();
                break;
            default:
                break;  // not reached: checked above
        }
    }
    if (got != nullptr) {
        *got = n;
    }
    return result;
}

int PortRun(const PortOp* ops, size_t count, unsigned short* values, size_t capacity, size_t* got) {
    const Active* active = g_active.load(std::memory_order_acquire);
    if (active == nullptr) {
        if (got != nullptr) {
            *got = 0;
        }
        return PORT_RUN_GONE;
    }
    if (HasMember(active->backend, 2) && active->backend->run != nullptr) {
        return active->backend->run(active->self, ops, count, values, capacity, got);
    }
    return PortRunEach(active->backend, active->self, ops, count, values, capacity, got);
}

int PortRevive(void) {
    const Active* active = g_active.load(std::memory_order_acquire);
    if (active == nullptr) {
        return 1;
    }
    if (HasMember(active->backend, 2) && active->backend->revive != nullptr) {
        return active->backend->revive(active->self) == 0 ? 0 : 1;
    }
    return 0;
}

}  // extern "C"
