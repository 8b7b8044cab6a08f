// Sink table of a connection point.

#include <olectl.h>
#include <orxcom.h>

#include <algorithm>

// Keeps a connection point's event sinks in a fixed-size table and calls them when an event fires.
// An entry with cookie 0 is free; any other owns one reference to its sink, obtained through
// QueryInterface on advise and given back when the entry is removed. The table's lock guards the
// entries and the last cookie, but is not held during QueryInterface, Invoke or Release, so a sink
// may call back into the table.
HRESULT OrxSinkAdvise(OrxSinkTable& table, REFIID eventIid, IUnknown* sink, DWORD* cookie) {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    *cookie = 0;
    void* found = nullptr;
    if (FAILED(sink->QueryInterface(eventIid, &found)) &&
        FAILED(sink->QueryInterface(IID_IDispatch, &found)))
        return CONNECT_E_CANNOTCONNECT;
    auto* dispatch = static_cast<IDispatch*>(found);
    {
        std::lock_guard guard(table.lock);
        for (OrxSinkEntry& e : table.entries) {
            if (e.cookie != 0) continue;
            if (++table.lastCookie == 0) ++table.lastCookie;  // 0 is never a cookie
            e = {table.lastCookie, dispatch};
            *cookie = e.cookie;
            return S_OK;
        }
    }
    // No free entry: nothing will own the reference QueryInterface gave.
    dispatch->Release();
    return CONNECT_E_ADVISELIMIT;
}

HRESULT OrxSinkUnadvise(OrxSinkTable& table, DWORD cookie) {
    IDispatch* sink = nullptr;
    {
        std::lock_guard guard(table.lock);
        for (OrxSinkEntry& e : table.entries) {
            // Free entries hold cookie 0, so a caller's 0 must not match them.
            if (cookie != 0 && e.cookie == cookie) {
                sink = e.sink;
                e = {};
                break;
            }
        }
    }
    if (sink == nullptr) return CONNECT_E_NOCONNECTION;
    sink->Release();  // outside the lock: the sink may call back
    return S_OK;
}

int OrxSinkFire(OrxSinkTable& table, DISPID dispid, DISPPARAMS* params) {
    std::array<OrxSinkEntry, kOrxSinkMax> snapshot{};
    int count = 0;
    {
        std::lock_guard guard(table.lock);
        for (const OrxSinkEntry& e : table.entries) {
            if (e.cookie == 0) continue;
            // Keeps the sink alive if it is unadvised during the calls below; it still gets this
            // event.
            e.sink->AddRef();
            snapshot[static_cast<std::size_t>(count++)] = e;
        }
    }
    // Freed slots are reused, so slot order is not advise order: drop cookie 1 of 1, 2 and advise
    // again, and the slots read 3, 2; sorted, 2, 3.
    std::sort(snapshot.begin(), snapshot.begin() + count,
              [](const OrxSinkEntry& a, const OrxSinkEntry& b) { return a.cookie < b.cookie; });
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    for (int i = 0; i < count; ++i) {
        IDispatch* sink = snapshot[static_cast<std::size_t>(i)].sink;
        sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                     params != nullptr ? params : &none, nullptr, nullptr, nullptr);
        sink->Release();
    }
    // Sinks called, whatever their Invoke returned.
    return count;
}

int OrxSinkCount(OrxSinkTable& table) {
    std::lock_guard guard(table.lock);
    return static_cast<int>(std::count_if(table.entries.begin(), table.entries.end(),
                                          [](const OrxSinkEntry& e) { return e.cookie != 0; }));
}

void OrxSinkReleaseAll(OrxSinkTable& table) {
    std::array<OrxSinkEntry, kOrxSinkMax> taken{};
    {
        std::lock_guard guard(table.lock);
        taken = table.entries;
        // lastCookie is kept, so numbering goes on from there rather than reissuing the cookies
        // just dropped.
        table.entries = {};
    }
    for (const OrxSinkEntry& e : taken)
        if (e.cookie != 0) e.sink->Release();
}
