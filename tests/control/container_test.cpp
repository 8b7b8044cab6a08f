// The control toward its container: the interfaces containers ask for,
// in-place activation through a site, the saved state by stream and by
// property bag, class information and property pages.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "control/control.h"
#include "control_support.h"

namespace {

// Drives the control purely through COM, as a container would: each test makes one from the class
// factory, asks it for interfaces, and checks results and reference counts. TestSite, MemoryStream
// and MapBag play the container's side; they live on the test's stack, so their Release methods
// destroy nothing. The activation tests set a site or pass one to DoVerb, inspect the child
// window, then deactivate or close before giving references back. The saved-state tests save a
// fresh control, then load prepared states and read the result back through ExtentOf. Every
// interface pointer obtained carries a reference that must be released before the control itself.
IUnknown* NewControl() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(
        OrxGetClassObject(CLSID_OrxCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    IUnknown* control = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&control)),
              S_OK);
    factory->Release();
    return control;
}

// Returns the interface with the reference QueryInterface added, so the caller must release it. A
// failure is recorded by EXPECT_EQ but does not stop the test. The template type and the IID are
// not tied together: the cast trusts the caller to name a matching pair.
template <class I>
I* Ask(IUnknown* object, const IID& iid) {
    I* out = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
    return out;
}

// COM identifies an object by its IUnknown pointer, so asking any interface for IID_IUnknown must
// lead back to the pointer the factory gave out. The final Release returning 0 shows that each
// reference taken in the loop was matched by a release.
TEST(ContainerInterfaces, EveryOneIsAnsweredWithTheSameIdentity) {
    IUnknown* control = NewControl();
    const IID kAsked[] = {IID_IOleObject,
                          IID_IOleWindow,
                          IID_IOleInPlaceObject,
                          IID_IOleInPlaceActiveObject,
                          IID_IOleControl,
                          IID_IViewObject,
                          IID_IViewObject2,
                          IID_IPersist,
                          IID_IPersistStreamInit,
                          IID_IPersistPropertyBag,
                          IID_IProvideClassInfo,
                          IID_IProvideClassInfo2,
                          IID_ISpecifyPropertyPages,
                          IID_IConnectionPointContainer,
                          IID_IDispatch};
    for (const IID& iid : kAsked) {
        // An IUnknown pointer can hold any of these interfaces because each begins with the three
        // IUnknown methods. The second query therefore goes through the interface under test and
        // not through the original pointer.
        IUnknown* asked = nullptr;
        ASSERT_EQ(control->QueryInterface(iid, reinterpret_cast<void**>(&asked)), S_OK);
        IUnknown* identity = nullptr;
        ASSERT_EQ(asked->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, control);
        identity->Release();
        asked->Release();
    }
    EXPECT_EQ(control->Release(), 0u);
}

// ---- in-place activation ----------------------------------------------------------
// The ambient properties a site may answer through IDispatch.
enum class Ambient { None, Runs, Designed };

// Plays the container's site on three interfaces with one shared reference count. Tests steer it
// through the public fields: allow decides whether activation is granted, ambient what UserMode
// answers, and the counters tell how often the control reported activation and deactivation.
class TestSite final : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
  public:
    explicit TestSite(HWND window, Ambient mode = Ambient::None) : ambient(mode), window_(window) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        // Three bases each bring their own IUnknown, so a direct cast would be ambiguous. IUnknown
        // is always answered through IOleClientSite, which keeps the site's identity the same
        // whichever interface is asked.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IDispatch && ambient != Ambient::None)
            *ppv = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Only counts and never deletes, since the site is a local variable of the test. This lets the
    // test read refs after the control has gone.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
        *m = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** c) override {
        *c = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    STDMETHODIMP GetWindow(HWND* w) override {
        *w = window_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // S_FALSE is a success code, so a caller testing only with SUCCEEDED would take a refusal for
    // consent. The refusing case depends on the control telling it apart from S_OK.
    STDMETHODIMP CanInPlaceActivate() override { return allow ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override {
        ++activations;
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Offers a 25 by 25 position, from (5, 6) to (30, 31), with the same rectangle as clip. Frame
    // and document window are null, so the control has to activate without either.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** f, IOleInPlaceUIWindow** d, LPRECT pos,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
        *f = nullptr;
        *d = nullptr;
        *pos = RECT{5, 6, 30, 31};
        *clip = *pos;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override {
        ++deactivations;
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
    // IDispatch: the ambient UserMode
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // Answers UserMode alone. The result is emptied first, so another id leaves VT_EMPTY beside
    // DISP_E_MEMBERNOTFOUND. The value is computed from ambient at each call, so a test can change
    // the mode of a live site; the control learns of it only when it asks again.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        VariantInit(result);
        if (id != DISPID_AMBIENT_USERMODE) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_BOOL;
        result->boolVal = ambient == Ambient::Designed ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }

    // Starts at 1 for the test's own hold on the site. A control that has returned everything it
    // took brings the count back to exactly 1, which the activation tests check last.
    ULONG refs = 1;
    Ambient ambient;
    bool allow = true;
    int activations = 0, deactivations = 0;

  private:
    HWND window_;
};

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Each activation test calls this, and the class stays registered between them. The second
// registration therefore fails, and its result is ignored because the existing class serves just
// as well.
HWND HostWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "OrxContainerTestHost";
    (void)RegisterClassA(&wc);
    // The host must be visible itself: IsWindowVisible also looks at the parents, so a control's
    // child window in a hidden host would read as hidden even while it is designed.
    return CreateWindowExA(0, "OrxContainerTestHost", "", WS_VISIBLE, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
}

TEST(InPlace, TheSiteIsAskedAndTheWindowMadeItsChild) {
    const HWND host = HostWindow();
    ASSERT_NE(host, nullptr);
    struct Case {
        const char* name;
        bool allow;
        bool activeSiteInDoVerb;  // else the client site
        bool active;
    };
    const Case kCases[] = {
        {"the client site", true, false, true},
        {"the active site DoVerb names", true, true, true},
        {"a site that refuses", false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IUnknown* control = NewControl();
        TestSite site(host);
        site.allow = c.allow;
        IOleObject* ole = Ask<IOleObject>(control, IID_IOleObject);
        if (!c.activeSiteInDoVerb) {
            ASSERT_EQ(ole->SetClientSite(&site), S_OK);
        }
        // The site reaches the control by one route per case: through SetClientSite beforehand, or
        // as the active site argument here with no client site set. The position rectangle is null
        // in both.
        const HRESULT hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr,
                                       c.activeSiteInDoVerb ? &site : nullptr, 0, host, nullptr);
        IOleInPlaceObject* inPlace = Ask<IOleInPlaceObject>(control, IID_IOleInPlaceObject);
        HWND window = nullptr;
        if (c.active) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(site.activations, 1);
            ASSERT_EQ(inPlace->GetWindow(&window), S_OK);
            EXPECT_EQ(GetParent(window), host);
            EXPECT_FALSE(IsWindowVisible(window)) << "invisible at run time";
            RECT moved{1, 2, 40, 50};
            EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);
            EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
            EXPECT_EQ(site.deactivations, 1);
            EXPECT_FALSE(IsWindow(window));
            EXPECT_EQ(inPlace->GetWindow(&window), E_FAIL) << "no window after deactivation";
        } else {
            // Refusal must come back as a failure code, though the site's own S_FALSE is not one.
            // OnInPlaceActivate must not have been called, and no window may be left behind.
            EXPECT_TRUE(FAILED(hr));
            EXPECT_EQ(site.activations, 0);
            EXPECT_EQ(inPlace->GetWindow(&window), E_FAIL);
        }
        inPlace->Release();
        (void)ole->SetClientSite(nullptr);
        ole->Release();
        EXPECT_EQ(control->Release(), 0u);
        EXPECT_EQ(site.refs, 1u) << "every reference to the site given back";
    }
    DestroyWindow(host);
}

// Invisible at run time, its face at design time: the window is a hidden
// child while the site's form runs (or the site has no ambient properties)
// and shows while it is designed, following the ambient UserMode as it
// changes; the view draws nothing at run time and the face at design time
// where the platform draws pictures.
TEST(InPlace, TheWindowShowsOnlyWhileTheFormIsDesigned) {
    const HWND host = HostWindow();
    ASSERT_NE(host, nullptr);
    struct Case {
        const char* name;
        Ambient mode;
        bool shown;
    };
    const Case kCases[] = {
        {"no ambient properties", Ambient::None, false},
        {"the form runs", Ambient::Runs, false},
        {"the form is designed", Ambient::Designed, true},
    };
#ifdef _WIN32
    constexpr HRESULT kFaceDrawn = S_OK;
    HDC dc = CreateCompatibleDC(nullptr);
#else
    constexpr HRESULT kFaceDrawn = E_NOTIMPL;  // no pictures on this platform
    int anything = 0;
    HDC dc = reinterpret_cast<HDC>(&anything);  // any device context: nothing is drawn
#endif
    const RECTL bounds{0, 0, 25, 25};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IUnknown* control = NewControl();
        TestSite site(host, c.mode);
        IOleObject* ole = Ask<IOleObject>(control, IID_IOleObject);
        ASSERT_EQ(ole->SetClientSite(&site), S_OK);
        ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host, nullptr), S_OK);
        IOleInPlaceObject* inPlace = Ask<IOleInPlaceObject>(control, IID_IOleInPlaceObject);
        HWND window = nullptr;
        ASSERT_EQ(inPlace->GetWindow(&window), S_OK);
        EXPECT_EQ(GetParent(window), host);
        // IsWindowVisible returns a BOOL, in which any nonzero value means true. Comparing with
        // FALSE turns it into a bool that can be matched with shown.
        EXPECT_EQ(IsWindowVisible(window) != FALSE, c.shown);
        IViewObject2* view = Ask<IViewObject2>(control, IID_IViewObject2);
        EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                             nullptr, 0),
                  c.shown ? kFaceDrawn : S_OK);

        // The form's mode changes: the window follows the new UserMode; a
        // change of another ambient property leaves it as it is.
        IOleControl* oleControl = Ask<IOleControl>(control, IID_IOleControl);
        // The first case is left out because its site offers no IDispatch, so there is no UserMode
        // to change.
        if (c.mode != Ambient::None) {
            // Changing the field alone tells the control nothing; it needs the notification.
            // Traced for a form that runs: the site now says designed, the BackColor notice leaves
            // the window hidden, the UserMode notice shows it, and after the mode is set back the
            // last notice hides it again.
            site.ambient = c.mode == Ambient::Runs ? Ambient::Designed : Ambient::Runs;
            EXPECT_EQ(oleControl->OnAmbientPropertyChange(-701), S_OK);  // BackColor
            EXPECT_EQ(IsWindowVisible(window) != FALSE, c.shown);
            EXPECT_EQ(oleControl->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE), S_OK);
            EXPECT_EQ(IsWindowVisible(window) != FALSE, !c.shown);
            site.ambient = c.mode;
            // DISPID_UNKNOWN names no single property but says that several may have changed, so
            // the control has to read UserMode again here too.
            EXPECT_EQ(oleControl->OnAmbientPropertyChange(DISPID_UNKNOWN), S_OK);
            EXPECT_EQ(IsWindowVisible(window) != FALSE, c.shown);
        }
        EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                             nullptr, 0),
                  c.shown ? kFaceDrawn : S_OK);
        oleControl->Release();
        view->Release();
        inPlace->Release();
        // Closes the control while it is still active in place, without a separate
        // InPlaceDeactivate. The site's count below then shows that this path gives back the site
        // references as well.
        EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
        (void)ole->SetClientSite(nullptr);
        ole->Release();
        EXPECT_EQ(control->Release(), 0u);
        EXPECT_EQ(site.refs, 1u) << "every reference to the site given back";
    }
#ifdef _WIN32
    DeleteDC(dc);
#endif
    DestroyWindow(host);
}

// ---- saved state ---------------------------------------------------------------------
// A memory stream: only Read and Write are used.
class MemoryStream final : public IStream {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_ISequentialStream && riid != IID_IStream)
            return E_NOINTERFACE;
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    // Fixed answers instead of a count: the stream belongs to the test's stack. A reference kept
    // by the control would go unnoticed here, unlike with TestSite.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Hands out what is left and reports S_FALSE when that is less than asked. With 5 bytes
    // stored, a read of 4 gives S_OK, and a second read of 4 gives 1 byte and S_FALSE. The control
    // must turn such a short read into STG_E_READFAULT.
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* got) override {
        const ULONG n = std::min<ULONG>(cb, static_cast<ULONG>(bytes.size() - at));
        std::memcpy(pv, bytes.data() + at, n);
        at += n;
        if (got != nullptr) *got = n;
        return n == cb ? S_OK : S_FALSE;
    }
    // Appends at the end whatever the read position is, so writing never moves at.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override {
        const auto* p = static_cast<const unsigned char*>(pv);
        bytes.insert(bytes.end(), p, p + cb);
        if (written != nullptr) *written = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(tagSTATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

    std::vector<unsigned char> bytes;
    std::size_t at = 0;
};

// Reads the extent through IOleObject, the container's own view, so the saved-state tests check
// what a load really changed and not only its return code.
SIZEL ExtentOf(IUnknown* control) {
    IOleObject* ole = Ask<IOleObject>(control, IID_IOleObject);
    SIZEL extent{0, 0};
    EXPECT_EQ(ole->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    ole->Release();
    return extent;
}

TEST(SavedState, StreamHoldsTheVersionAndTheExtent) {
    IUnknown* control = NewControl();
    IPersistStreamInit* persist = Ask<IPersistStreamInit>(control, IID_IPersistStreamInit);
    ASSERT_EQ(persist->InitNew(), S_OK);
    EXPECT_EQ(ExtentOf(control).cx, 661);
    MemoryStream saved;
    ASSERT_EQ(persist->Save(&saved, TRUE), S_OK);
    // Version 1.0, then 661 and 661, little-endian words.
    const std::vector<unsigned char> kState{0, 0, 1, 0, 0x95, 2, 0, 0, 0x95, 2, 0, 0};
    // The version word 0x00010000 has the major number in its high half. The bytes 0x95, 2 make
    // 0x0295, which is 2 * 256 + 149 = 661. Three words of 4 bytes give the 12 that GetSizeMax
    // must report.
    EXPECT_EQ(saved.bytes, kState);
    ULARGE_INTEGER size{};
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, kState.size());

    struct Case {
        const char* name;
        std::vector<unsigned char> state;
        HRESULT hr;
        LONG cx, cy;  // the extent afterwards
    };
    // The rows run in order on one control, and each starts from what the previous one left. The
    // three refused states expect 10 and 20 from the 1.5 row, which proves that a failed load
    // leaves the extent untouched; moving a row changes the numbers expected after it.
    const Case kCases[] = {
        {"another extent", {0, 0, 1, 0, 0xE8, 3, 0, 0, 0xF4, 1, 0, 0}, S_OK, 1000, 500},
        {"version 1.5 is still 1", {5, 0, 1, 0, 10, 0, 0, 0, 20, 0, 0, 0}, S_OK, 10, 20},
        {"version 2.0 refused", {0, 0, 2, 0, 1, 0, 0, 0, 1, 0, 0, 0}, E_FAIL, 10, 20},
        {"no extent refused", {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, E_FAIL, 10, 20},
        {"short stream", {0, 0, 1, 0, 1}, STG_E_READFAULT, 10, 20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MemoryStream in;
        in.bytes = c.state;
        EXPECT_EQ(persist->Load(&in), c.hr);
        EXPECT_EQ(ExtentOf(control).cx, c.cx);
        EXPECT_EQ(ExtentOf(control).cy, c.cy);
    }
    persist->Release();
    control->Release();
}

class MapBag final : public IPropertyBag {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IPropertyBag) return E_NOINTERFACE;
        *ppv = static_cast<IPropertyBag*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Answers a long whatever type the caller prepared in value. A name not in the map fails with
    // E_INVALIDARG, which the control has to treat as a missing property and not as a failed load.
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        const auto it = values.find(OleText(name));
        if (it == values.end()) return E_INVALIDARG;
        VariantInit(value);
        value->vt = VT_I4;
        value->lVal = it->second;
        return S_OK;
    }
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override {
        // A value of any type but VT_I4 is stored as -1, so a property saved with the wrong type
        // shows up as a mismatch when the maps are compared.
        values[OleText(name)] = value->vt == VT_I4 ? value->lVal : -1;
        return S_OK;
    }
    std::map<OleText, LONG> values;
};

TEST(SavedState, PropertyBagHoldsTheVersionAndTheExtent) {
    IUnknown* control = NewControl();
    IPersistPropertyBag* persist = Ask<IPersistPropertyBag>(control, IID_IPersistPropertyBag);
    ASSERT_EQ(persist->InitNew(), S_OK);
    MapBag saved;
    ASSERT_EQ(persist->Save(&saved, TRUE, TRUE), S_OK);
    const std::map<OleText, LONG> kSaved{{OLESTR("_Version"), 65536},
                                         {OLESTR("_ExtentX"), 661},
                                         {OLESTR("_ExtentY"), 661},
                                         {OLESTR("_StockProps"), 0}};
    EXPECT_EQ(saved.values, kSaved);

    MapBag in;
    in.values = {{OLESTR("_ExtentX"), 1000}};  // the rest missing: defaults
    EXPECT_EQ(persist->Load(&in, nullptr), S_OK);
    EXPECT_EQ(ExtentOf(control).cx, 1000);
    EXPECT_EQ(ExtentOf(control).cy, 661);
    // 0x20000 has major number 2 in its high half, against 1 in the saved 65536 (0x10000). The
    // width must stay at 1000, so the 5 offered beside the refused version may not be taken over.
    in.values = {{OLESTR("_Version"), 0x20000}, {OLESTR("_ExtentX"), 5}};
    EXPECT_EQ(persist->Load(&in, nullptr), E_FAIL) << "another major version";
    EXPECT_EQ(ExtentOf(control).cx, 1000);
    persist->Release();
    control->Release();
}

// ---- class information, pages, control info -------------------------------------------
TEST(ClassInfo, EventInterfaceNamedAndTypeInformationAsThePlatformServesIt) {
    IUnknown* control = NewControl();
    IProvideClassInfo2* info = Ask<IProvideClassInfo2>(control, IID_IProvideClassInfo2);
    GUID events{};
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
    EXPECT_TRUE(events == IID_DOrxEvents);
    EXPECT_EQ(info->GetGUID(99, &events), E_INVALIDARG);
    // Type information exists exactly where the platform loads type libraries.
    IDispatch* dispatch = Ask<IDispatch>(control, IID_IDispatch);
    // Starts at 7, a value neither branch below accepts, so a call that returns S_OK without
    // writing the count is caught.
    UINT count = 7;
    ASSERT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    ITypeInfo* coclass = nullptr;
    const HRESULT hr = info->GetClassInfo(&coclass);
    ITypeInfo* dispatchInfo = nullptr;
    const HRESULT dispatchHr = dispatch->GetTypeInfo(0, 0, &dispatchInfo);
    // The count found at run time selects the expectation, so no platform test is needed: either
    // both type information calls succeed, or both answer E_NOTIMPL.
    if (count == 1) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(dispatchHr, S_OK);
    } else {
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(hr, E_NOTIMPL);
        EXPECT_EQ(dispatchHr, E_NOTIMPL);
    }
    if (coclass != nullptr) coclass->Release();
    if (dispatchInfo != nullptr) dispatchInfo->Release();
    // Index 0 is the only one a dispatch interface can have, so 1 is a bad index whether or not
    // type information exists.
    EXPECT_EQ(dispatch->GetTypeInfo(1, 0, &dispatchInfo), DISP_E_BADINDEX);

    ISpecifyPropertyPages* pages = Ask<ISpecifyPropertyPages>(control, IID_ISpecifyPropertyPages);
    // Filled with 5 beforehand, so the check for 0 proves that GetPages wrote the count itself.
    CAUUID list{5, nullptr};
    EXPECT_EQ(pages->GetPages(&list), S_OK);
    EXPECT_EQ(list.cElems, 0u);

    IOleControl* ole = Ask<IOleControl>(control, IID_IOleControl);
    CONTROLINFO ci{};
    // cb tells the control how large the caller's structure is. 4 is too small for a CONTROLINFO
    // and must be refused; the full size is then accepted.
    ci.cb = 4;
    EXPECT_EQ(ole->GetControlInfo(&ci), E_INVALIDARG);
    ci.cb = sizeof ci;
    EXPECT_EQ(ole->GetControlInfo(&ci), S_OK);
    EXPECT_EQ(ci.cAccel, 0);
    EXPECT_EQ(ole->FreezeEvents(TRUE), S_OK);
    EXPECT_EQ(ole->FreezeEvents(FALSE), S_OK);
    // The casts give the four different pointers one common type, which the list needs. Each holds
    // a reference from Ask, and all must go before the control's last Release can return 0.
    for (IUnknown* i : {static_cast<IUnknown*>(info), static_cast<IUnknown*>(dispatch),
                        static_cast<IUnknown*>(pages), static_cast<IUnknown*>(ole)})
        i->Release();
    EXPECT_EQ(control->Release(), 0u);
}

}  // namespace
