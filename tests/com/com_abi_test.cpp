// Calls our interfaces the way a C client of COM does: through a table of
// plain function pointers at the object's first word, the object passed
// first. Slot order and argument passing must match COM's.

#include <ole2.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// IOleObject as a C client declares it.
struct OleObjectVtbl {
    // The position of a member is its slot number, so a missing or swapped line would send every
    // later call to the wrong function. The object comes first as a plain pointer, and a reference
    // parameter such as REFIID is declared as a pointer, which is how it is passed.
    HRESULT (*QueryInterface)(void*, const IID*, void**);
    ULONG (*AddRef)(void*);
    ULONG (*Release)(void*);
    HRESULT (*SetClientSite)(void*, IOleClientSite*);
    HRESULT (*GetClientSite)(void*, IOleClientSite**);
    HRESULT (*SetHostNames)(void*, LPCOLESTR, LPCOLESTR);
    HRESULT (*Close)(void*, DWORD);
    HRESULT (*SetMoniker)(void*, DWORD, IMoniker*);
    HRESULT (*GetMoniker)(void*, DWORD, DWORD, IMoniker**);
    HRESULT (*InitFromData)(void*, IDataObject*, BOOL, DWORD);
    HRESULT (*GetClipboardData)(void*, DWORD, IDataObject**);
    HRESULT (*DoVerb)(void*, LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT);
    HRESULT (*EnumVerbs)(void*, IEnumOLEVERB**);
    HRESULT (*Update)(void*);
    HRESULT (*IsUpToDate)(void*);
    HRESULT (*GetUserClassID)(void*, CLSID*);
    HRESULT (*GetUserType)(void*, DWORD, LPOLESTR*);
    HRESULT (*SetExtent)(void*, DWORD, SIZEL*);
    HRESULT (*GetExtent)(void*, DWORD, SIZEL*);
    HRESULT (*Advise)(void*, IAdviseSink*, DWORD*);
    HRESULT (*Unadvise)(void*, DWORD);
    HRESULT (*EnumAdvise)(void*, IEnumSTATDATA**);
    HRESULT (*GetMiscStatus)(void*, DWORD, DWORD*);
    HRESULT (*SetColorScheme)(void*, LOGPALETTE*);
};

// Every member answers its own slot number as a success code and records the
// last arguments it was given.
struct SlotObject final : IOleObject {
    // These start at zero or null, so the non-zero values used by the DoVerb test can only get
    // here through the call.
    LONG verb = 0;
    LONG index = 0;
    HWND parent = nullptr;
    const RECT* rect = nullptr;
    DWORD number = 0;

    // Hands out no reference, because the object lives on a test's stack and counts nothing. ppv
    // must not be null.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = riid == IID_IOleObject ? this : nullptr;
        return 0;
    }
    // AddRef and Release answer slot numbers 1 and 2 instead of a reference count, and neither one
    // destroys the object.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 2; }
    // Small positive HRESULTs have the failure bit clear, and each slot has its own, so a call
    // that lands one slot off answers a neighbour's number.
    STDMETHODIMP SetClientSite(IOleClientSite*) override { return 3; }
    STDMETHODIMP GetClientSite(IOleClientSite**) override { return 4; }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return 5; }
    STDMETHODIMP Close(DWORD option) override {
        number = option;
        return 6;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return 7; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return 8; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return 9; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return 10; }
    // With the object this takes seven arguments, one more than the six integer registers of the
    // x86-64 System V convention, so the last one travels on the stack there. The message and the
    // site are not recorded.
    STDMETHODIMP DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG lindex, HWND hwndParent,
                        LPCRECT r) override {
        verb = iVerb;
        index = lindex;
        parent = hwndParent;
        rect = r;
        return 11;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return 12; }
    STDMETHODIMP Update() override { return 13; }
    STDMETHODIMP IsUpToDate() override { return 14; }
    STDMETHODIMP GetUserClassID(CLSID*) override { return 15; }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return 16; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return 17; }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return 18; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return 19; }
    STDMETHODIMP Unadvise(DWORD) override { return 20; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return 21; }
    // The value depends on the aspect, so the test sees both that the input arrived and that the
    // output pointer was usable. status is written unconditionally and must not be null.
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override {
        *status = aspect == DVASPECT_CONTENT ? 0x20191 : 0;
        return 22;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return 23; }
};

// The function table a C client sees at the start of the object. Read out of
// line so the optimiser does not mistake the table pointer for uninitialised
// memory of the object.
[[gnu::noinline]] const OleObjectVtbl& TableOf(void* self) {
    // The first dereference loads the table pointer from the object's first word, the second turns
    // it into a reference to the table.
    return **static_cast<const OleObjectVtbl* const*>(self);
}

TEST(Abi, OleObjectSlotsInComOrder) {
    SlotObject object{};
    // Convert to the interface before dropping the type: the void pointer must address the
    // IOleObject part, whose first word is the table pointer.
    void* self = static_cast<IOleObject*>(&object);
    const OleObjectVtbl& t = TableOf(self);
    const IID iid = IID_IOleObject;
    void* out = nullptr;
    SIZEL size{};
    DWORD status = 0;
    // The index in this list is the expected slot, so the order must follow OleObjectVtbl. Nulls
    // are fine where SlotObject ignores the argument; QueryInterface and GetMiscStatus write
    // through theirs and get real variables.
    const std::vector<std::function<long()>> calls = {
        [&] { return t.QueryInterface(self, &iid, &out); },
        [&] { return static_cast<long>(t.AddRef(self)); },
        [&] { return static_cast<long>(t.Release(self)); },
        [&] { return t.SetClientSite(self, nullptr); },
        [&] { return t.GetClientSite(self, nullptr); },
        [&] { return t.SetHostNames(self, u"app", u"obj"); },
        [&] { return t.Close(self, OLECLOSE_NOSAVE); },
        [&] { return t.SetMoniker(self, 0, nullptr); },
        [&] { return t.GetMoniker(self, 0, 0, nullptr); },
        [&] { return t.InitFromData(self, nullptr, TRUE, 0); },
        [&] { return t.GetClipboardData(self, 0, nullptr); },
        [&] {
            return t.DoVerb(self, OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr);
        },
        [&] { return t.EnumVerbs(self, nullptr); },
        [&] { return t.Update(self); },
        [&] { return t.IsUpToDate(self); },
        [&] { return t.GetUserClassID(self, nullptr); },
        [&] { return t.GetUserType(self, USERCLASSTYPE_FULL, nullptr); },
        [&] { return t.SetExtent(self, DVASPECT_CONTENT, &size); },
        [&] { return t.GetExtent(self, DVASPECT_CONTENT, &size); },
        [&] { return t.Advise(self, nullptr, nullptr); },
        [&] { return t.Unadvise(self, 1); },
        [&] { return t.EnumAdvise(self, nullptr); },
        [&] { return t.GetMiscStatus(self, DVASPECT_CONTENT, &status); },
        [&] { return t.SetColorScheme(self, nullptr); },
    };
    // For example, calls[3] goes through SetClientSite and must answer 3; an answer of 4 would
    // mean GetClientSite ran.
    for (std::size_t slot = 0; slot < calls.size(); ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(calls[slot](), static_cast<long>(slot));
    }
    // These hold only after the loop, since slots 0, 6 and 22 fill them in.
    EXPECT_EQ(out, self);
    EXPECT_EQ(object.number, static_cast<DWORD>(OLECLOSE_NOSAVE));
    EXPECT_EQ(status, 0x20191u);
}

TEST(Abi, OleObjectDoVerbArgumentsArrive) {
    SlotObject object{};
    void* self = static_cast<IOleObject*>(&object);
    const OleObjectVtbl& t = TableOf(self);
    const RECT rect{1, 2, 3, 4};
    // An arbitrary non-null handle that is only compared, never used as a window.
    auto* window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    // The index of -1 checks that a negative LONG keeps its sign on the way.
    EXPECT_EQ(t.DoVerb(self, OLEIVERB_PROPERTIES, nullptr, nullptr, -1, window, &rect), 11);
    EXPECT_EQ(object.verb, OLEIVERB_PROPERTIES);
    EXPECT_EQ(object.index, -1);
    EXPECT_EQ(object.parent, window);
    // Compares addresses, not contents: the pointer itself must arrive unchanged.
    EXPECT_EQ(object.rect, &rect);
}

}  // namespace
