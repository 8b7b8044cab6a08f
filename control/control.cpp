// COrxCtrl: identity, the connection point, the embedding interface, the
// control's window and the turning of notifications into events.
//
// Sections
//   1. IUnknown and the connection point container
//   2. the connection point and event firing
//   3. the window
//   4. notifications (OnLinkNotify) and the Fire operations
//   5. IOleObject
#include "control/control.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/dialogs.h"
#include "control/ids.h"
#include "control/routes.h"
#include "dialogue/dialogue.h"
#include "notify/notify.h"

// Carries notifications posted to the control's window through to the container's event sinks, and
// answers the COM calls by which a container finds, sites, activates and closes the control.
// WindowProc finds the control through the window's user data and OnLinkNotify picks a Fire
// operation; FireEvent types the values from kEventTable, and OrxEventPoint::Fire reverses them
// for the sinks. The window pointer is set in WM_CREATE and cleared before destruction, so late
// messages can free their records without touching a dead control. The client site must be set
// before activation for the window to get the right style.
static_assert(kOrxMiscStatus == (OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE |
                                 OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
                                 OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST));

std::atomic<long> g_orxObjects{0};
std::atomic<long> g_orxLocks{0};

// The reference count starts at 1, so the creator already owns a reference and must give it back
// with Release.
COrxCtrl::COrxCtrl() {
    RoutesInstallAreas();
    ++g_orxObjects;
}

COrxCtrl::~COrxCtrl() {
    (void)InPlaceDeactivate();
    // The window goes before the sinks, so notifications still queued are discarded and not fired
    // into a half-destroyed control.
    DestroyControlWindow();
    events_.ReleaseAll();
    if (viewSink_ != nullptr) reinterpret_cast<IUnknown*>(viewSink_)->Release();
    if (clientSite_ != nullptr) clientSite_->Release();
    // Lowered last, so the module still counts this object as live while the releases above run
    // code outside it.
    --g_orxObjects;
}

// ---------------------------------------------------------------------------
// 1. IUnknown and the connection point container
// ---------------------------------------------------------------------------
STDMETHODIMP COrxCtrl::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The class inherits IUnknown through eleven bases, so a plain cast would be ambiguous.
    // IUnknown must also give the same pointer on every query, because COM compares those pointers
    // to tell objects apart; the IDispatch base is the one chosen here.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_DOrx)
        *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IConnectionPointContainer)
        *ppv = static_cast<IConnectionPointContainer*>(this);
    else if (riid == IID_IOleObject)
        *ppv = static_cast<IOleObject*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
        *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IOleInPlaceActiveObject)
        *ppv = static_cast<IOleInPlaceActiveObject*>(this);
    else if (riid == IID_IOleControl)
        *ppv = static_cast<IOleControl*>(this);
    else if (riid == IID_IViewObject || riid == IID_IViewObject2)
        *ppv = static_cast<IViewObject2*>(this);
    else if (riid == IID_IPersist || riid == IID_IPersistStreamInit)
        *ppv = static_cast<IPersistStreamInit*>(this);
    else if (riid == IID_IPersistPropertyBag)
        *ppv = static_cast<IPersistPropertyBag*>(this);
    else if (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2)
        *ppv = static_cast<IProvideClassInfo2*>(this);
    else if (riid == IID_ISpecifyPropertyPages)
        *ppv = static_cast<ISpecifyPropertyPages*>(this);
    else
        return E_NOINTERFACE;
    // Reached only when an interface was found; the E_NOINTERFACE path returns earlier with *ppv
    // null and the count unchanged.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) COrxCtrl::AddRef() {
    return ++refs_;
}

STDMETHODIMP_(ULONG) COrxCtrl::Release() {
    // The new count is kept in a local because refs_ no longer exists after delete this. The
    // atomic decrement lets exactly one caller see 0.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP COrxCtrl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    // The out pointer is cleared even on refusal, so a caller that ignores the result does not use
    // a stray pointer. The other refusing methods with an out parameter do the same.
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;  // the one point is found by its interface id
}

STDMETHODIMP COrxCtrl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (ppCP == nullptr) return E_POINTER;
    *ppCP = nullptr;
    if (riid != IID_DOrxEvents) return CONNECT_E_NOCONNECTION;
    *ppCP = &events_;
    // This reference lands on the control itself, since the point forwards its counting; the
    // caller releases it through the point.
    events_.AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------
// 2. the connection point and event firing
// ---------------------------------------------------------------------------
STDMETHODIMP OrxEventPoint::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The point answers only for itself and not for the control's interfaces, so it is a COM
    // object of its own. A client gets back to the control through GetConnectionPointContainer.
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) OrxEventPoint::AddRef() {
    // The point is a member of the control and cannot outlive it. Counting on the owner means that
    // a client holding just the connection point keeps the whole control alive.
    return owner_.AddRef();
}
STDMETHODIMP_(ULONG) OrxEventPoint::Release() {
    // May delete the control, and this point with it, so nothing may touch a member after the
    // call.
    return owner_.Release();
}

STDMETHODIMP OrxEventPoint::GetConnectionInterface(IID* pIID) {
    if (pIID == nullptr) return E_POINTER;
    *pIID = IID_DOrxEvents;
    return S_OK;
}

STDMETHODIMP OrxEventPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (ppCPC == nullptr) return E_POINTER;
    *ppCPC = &owner_;
    owner_.AddRef();
    return S_OK;
}

STDMETHODIMP OrxEventPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    return OrxSinkAdvise(sinks_, IID_DOrxEvents, pUnkSink, pdwCookie);
}

STDMETHODIMP OrxEventPoint::Unadvise(DWORD dwCookie) {
    return OrxSinkUnadvise(sinks_, dwCookie);
}

STDMETHODIMP OrxEventPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
}

// Returns what OrxSinkFire reports. args may hold at most kMaxParams entries, the size of the
// local array; the copies are shallow, which suits the plain integers FireEvent passes.
int OrxEventPoint::Fire(std::int32_t dispid, std::span<VARIANTARG> args) {
    // Invoke takes the arguments last one first.
    std::array<VARIANTARG, kMaxParams> reversed{};
    // With the three arguments dt, cnt, max, dt goes to index 2, cnt to 1 and max to 0. With no
    // arguments the loop does not run, so size() - 1 is never computed from 0.
    for (std::size_t i = 0; i < args.size(); ++i) reversed[args.size() - 1 - i] = args[i];
    // Arguments are positional only: the named-argument pointer is null and its count 0. The array
    // lives on this stack frame, so it is valid only during the call.
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(args.size()), 0};
    return OrxSinkFire(sinks_, dispid, &params);
}

namespace {

// Builds the event's arguments with the types of the event table (short
// arguments take the low 16 bits of their value) and fires it.
int FireEvent(OrxEventPoint& point, std::int32_t dispid,
              std::initializer_list<std::int32_t> values) {
    // The table is indexed by dispatch id less one, so its rows must stay in id order starting at
    // 1: event 1 is row 0. The id is not range-checked.
    const EventDesc& event = kEventTable[static_cast<std::size_t>(dispid - 1)];
    std::array<VARIANTARG, kMaxParams> args{};
    std::size_t i = 0;
    for (std::int32_t value : values) {
        // The table decides how many arguments are sent. Surplus values are dropped, and a missing
        // one would go out as VT_EMPTY from the zeroed array.
        if (i >= event.paramCount) break;
        if (event.params[i].type == ArgType::Short) {
            args[i].vt = VT_I2;
            // For example, 70000 arrives as 4464 (70000 - 65536), and 40000 as -25536.
            args[i].iVal = static_cast<SHORT>(value);
        } else {
            args[i].vt = VT_I4;
            args[i].lVal = value;
        }
        ++i;
    }
    return point.Fire(dispid, std::span(args.data(), event.paramCount));
}

}  // namespace

// In this and the other Fire operations the values must stand in the order of the event's row in
// kEventTable, since FireEvent matches them by position. Short parameters widen to 32 bits with
// their sign kept.
void COrxCtrl::FireStart(std::int16_t dt) {
    FireEvent(events_, kEventStart, {dt});
}
void COrxCtrl::FireAlarm(std::int16_t kind, std::int16_t unit, std::int16_t num, std::int32_t dt,
                         std::int32_t add) {
    FireEvent(events_, kEventAlarm, {kind, unit, num, dt, add});
}
void COrxCtrl::FireDisplay(std::int16_t typ, std::int16_t pg, std::int16_t fld, std::int16_t sw,
                           std::int32_t dt, std::int32_t add) {
    FireEvent(events_, kEventDisplay, {typ, pg, fld, sw, dt, add});
}
void COrxCtrl::FireDtmgr(std::int32_t typ, std::int32_t kind, std::int32_t num, std::int32_t dt,
                         std::int32_t add) {
    FireEvent(events_, kEventDtmgr, {typ, kind, num, dt, add});
}
void COrxCtrl::FireFstop(std::int16_t cnt) {
    FireEvent(events_, kEventFstop, {cnt});
}
void COrxCtrl::FireLotend(std::int16_t dt, std::int16_t cnt, std::int16_t max) {
    FireEvent(events_, kEventLotend, {dt, cnt, max});
}
void COrxCtrl::FirePgset(std::int16_t pg) {
    FireEvent(events_, kEventPgset, {pg});
}
void COrxCtrl::FireStop(std::int16_t dt) {
    FireEvent(events_, kEventStop, {dt});
}
void COrxCtrl::FireTmpalm(std::int16_t dt) {
    FireEvent(events_, kEventTmpalm, {dt});
}
void COrxCtrl::FireSttdt(std::int16_t kind, std::int16_t num, std::int32_t lotd,
                         std::int32_t acmd) {
    FireEvent(events_, kEventSttdt, {kind, num, lotd, acmd});
}

// ---------------------------------------------------------------------------
// 3. the window
// ---------------------------------------------------------------------------
const OrxFace kOrxCtrlFace{reinterpret_cast<const void*>(&COrxCtrl::WindowProc), kOrxIcon,
                           kOrxCtrlTypeName};

namespace {

// The window class of this copy of the module. Its name carries the address
// of the window procedure, so two copies of the module in one process (or a
// copy loaded again after an unload) never share a class.
struct WindowClass {
    // Kept as a member because window creation and the destructor both need the same name again.
    std::string name;
    bool registered = false;

    WindowClass() {
        char text[64];
        std::snprintf(text, sizeof text, "OrxCtrlWindow:%p",
                      reinterpret_cast<void*>(&COrxCtrl::WindowProc));
        name = text;
        // The zeroed structure leaves the background brush null, so the system erases nothing by
        // itself and WM_ERASEBKGND has to do it. The instance is null here as well as in the
        // unregister and create calls; keep the three alike, as the class is looked up by both
        // name and instance.
        WNDCLASSA wc{};
        wc.lpfnWndProc = &COrxCtrl::WindowProc;
        wc.lpszClassName = name.c_str();
        // A failure is only recorded here. As the object is built once, registration is not
        // retried, and each later CreateControlWindow that needs a window returns E_FAIL.
        registered = RegisterClassA(&wc) != 0;
    }
    ~WindowClass() {
        if (registered) UnregisterClassA(name.c_str(), nullptr);
    }
    // A copy would unregister the same class a second time from its own destructor.
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
};

const WindowClass& TheWindowClass() {
    static WindowClass windowClass;  // registered on first use, removed at unload
    return windowClass;
}

COrxCtrl* ControlOf(HWND hwnd) {
    // Gives null before WM_CREATE has stored the pointer and after DestroyControlWindow or
    // WM_DESTROY has cleared it, so callers must check.
    return reinterpret_cast<COrxCtrl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

}  // namespace

LRESULT CALLBACK COrxCtrl::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            // lpCreateParams is the this pointer that CreateControlWindow passed as the last
            // argument. Messages sent earlier in creation, such as WM_NCCREATE, still find null
            // here. No reference is taken; the control detaches itself before it dies.
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            return 0;
        }
        case kNotifyMessage: {
            COrxCtrl* control = ControlOf(hwnd);
            if (control != nullptr)
                control->OnLinkNotify(wParam, lParam);
            else
                NotifyDiscard(wParam, lParam);  // the control is gone: only free the record
            return 0;
        }
        case WM_ERASEBKGND:
            // For this message wParam is the device context to erase. Returning 1 tells the system
            // that the background is done; otherwise the default procedure gets its turn.
            if (OrxFaceErase(hwnd, reinterpret_cast<void*>(wParam)) == ORX_FACE_DRAWN) return 1;
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        case WM_PAINT: {
            // The face while the form is designed; at run time (the window
            // is hidden unless a host shows it) the erased background only.
            const COrxCtrl* control = ControlOf(hwnd);
            const bool face = control != nullptr && control->Designing();
            if (OrxFacePaint(hwnd, face ? &kOrxCtrlFace : nullptr) == ORX_FACE_DRAWN) return 0;
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
        case kDeferMessage:
            // Work the link thread may not do itself; the dialogue runs it
            // here on the hosting program's thread (or after the request
            // that is waiting).
            orx::DialogueRunDeferred(wParam);
            return 0;
        case WM_DESTROY: {
            // Notifications still queued for this window will never be
            // handled: free their records now.
            MSG queued;
            // Both filter bounds are kNotifyMessage, so other messages stay in the queue.
            // Destroying the window drops its queued messages without freeing the records their
            // lParam points to, which is why they are drained while the handle is still valid.
            while (PeekMessageA(&queued, hwnd, kNotifyMessage, kNotifyMessage, PM_REMOVE))
                NotifyDiscard(queued.wParam, queued.lParam);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            return 0;
        }
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

HRESULT COrxCtrl::CreateControlWindow(HWND parent, LPCRECT position) {
    // A repeated activation keeps the existing window; the parent and position given this time are
    // ignored.
    if (window_ != nullptr) return S_OK;
    const WindowClass& wc = TheWindowClass();
    if (!wc.registered) return E_FAIL;
    // A child of the container's window, shown only while its form is
    // designed; a window of its own (never shown) without a parent.
    const DWORD style = parent == nullptr ? 0 : designing_ ? WS_CHILD | WS_VISIBLE : WS_CHILD;
    const RECT at = position != nullptr ? *position : RECT{0, 0, 0, 0};
    // Width and height come from the rectangle's edges: {10, 20, 110, 70} gives a window of 100 by
    // 50 at (10, 20), and a null position one of 0 by 0. WM_CREATE runs inside this call, while
    // window_ is still null.
    window_ =
        CreateWindowExA(0, wc.name.c_str(), kOrxCtrlTypeName, style, at.left, at.top,
                        at.right - at.left, at.bottom - at.top, parent, nullptr, nullptr, this);
    return window_ != nullptr ? S_OK : E_FAIL;
}

void COrxCtrl::DestroyControlWindow() {
    if (window_ == nullptr) return;
    const HWND window = window_;
    // Cleared before the window is destroyed, so a nested call made during destruction returns at
    // the check above.
    window_ = nullptr;
    // Detach first: should the window outlive this call (another thread
    // releasing the control cannot destroy it), its procedure no longer
    // reaches the control and only frees records.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

// ---------------------------------------------------------------------------
// 4. notifications and the Fire operations
// ---------------------------------------------------------------------------
void COrxCtrl::OnLinkNotify(WPARAM code, LPARAM value) {
    // An event handler may release the control's last reference.
    AddRef();
    // The same value is read in two ways, and the code decides which is valid: a pointer to an
    // array of cells, or a plain number whose low 16 bits are used. Only the cases that carry a
    // record may dereference it; a null record fires no event.
    auto* record = reinterpret_cast<NotifyCell*>(value);
    const auto low = static_cast<std::int16_t>(value);
    switch (code) {
        case kNotifyStart:
            FireStart(low);
            break;
        case kNotifyStop:
            FireStop(low);
            break;
        case kNotifyLotend:
            if (record != nullptr)
                FireLotend(static_cast<std::int16_t>(record[0]),
                           static_cast<std::int16_t>(record[1]),
                           static_cast<std::int16_t>(record[2]));
            break;
        case kNotifyTmpalm:
            FireTmpalm(low);
            break;
        case kNotifyDisplay:
            if (record != nullptr)
                FireDisplay(static_cast<std::int16_t>(record[0]),
                            static_cast<std::int16_t>(record[1]),
                            static_cast<std::int16_t>(record[2]),
                            static_cast<std::int16_t>(record[3]), record[4], record[5]);
            break;
        case kNotifyPgset:
            FirePgset(low);
            break;
        case kNotifyAlarm:
            if (record != nullptr)
                FireAlarm(static_cast<std::int16_t>(record[0]),
                          static_cast<std::int16_t>(record[1]),
                          static_cast<std::int16_t>(record[2]), record[3], record[4]);
            break;
        case kNotifyFstop:
            // The value is ignored for this code; handlers are given a count of 0.
            FireFstop(0);
            break;
        case kNotifySttdt:
            if (record != nullptr)
                FireSttdt(static_cast<std::int16_t>(record[0]),
                          static_cast<std::int16_t>(record[1]), record[2], record[3]);
            break;
        case kNotifyLinkStatus1:
        case kNotifyLinkStatus2:
        case kNotifyLinkStatus4:
        case kNotifyLinkStatus5: {
            const auto status = static_cast<std::int32_t>(value);
            // These codes carry the status itself and no record, so it fills the first four
            // arguments: status 7 fires (7, 7, 7, 7, 0).
            FireDtmgr(status, status, status, status, 0);
            break;
        }
        // Every code not listed above is taken to carry a record of at least four cells. A new
        // code that carries a plain number needs its own case, or that number would be
        // dereferenced as an address.
        default:
            if (record != nullptr) FireDtmgr(record[0], record[1], record[2], record[3], 0);
            break;
    }
    NotifyDiscard(code, value);  // frees the record, after the event handlers returned
    // Balances the AddRef at the top and may delete the control, so no member may be used after
    // it.
    Release();
}

// ---------------------------------------------------------------------------
// 5. IOleObject
// ---------------------------------------------------------------------------
STDMETHODIMP COrxCtrl::SetClientSite(IOleClientSite* pClientSite) {
    // The new site is referenced before the old one is released, so setting the same site again
    // cannot drop its last reference in between. Null is accepted and just lets the old site go.
    if (pClientSite != nullptr) pClientSite->AddRef();
    if (clientSite_ != nullptr) clientSite_->Release();
    clientSite_ = pClientSite;
    // Must follow the assignment, since without an argument it reads from clientSite_. The result,
    // designing_, later decides whether a new window is visible.
    ReadUserMode();
    return S_OK;
}

STDMETHODIMP COrxCtrl::GetClientSite(IOleClientSite** ppClientSite) {
    if (ppClientSite == nullptr) return E_POINTER;
    // The caller receives its own reference. With no site set the call still succeeds and hands
    // back null.
    if (clientSite_ != nullptr) clientSite_->AddRef();
    *ppClientSite = clientSite_;
    return S_OK;
}

STDMETHODIMP COrxCtrl::SetHostNames(LPCOLESTR, LPCOLESTR) {
    return S_OK;
}

STDMETHODIMP COrxCtrl::Close(DWORD) {
    (void)InPlaceDeactivate();
    // Leaves window_ null while keeping the sinks and the client site, so a later activation can
    // create a new window and events reach the same sinks. The save option is ignored and nothing
    // is stored.
    DestroyControlWindow();
    return S_OK;
}

STDMETHODIMP COrxCtrl::SetMoniker(DWORD, IMoniker*) {
    return E_NOTIMPL;
}

STDMETHODIMP COrxCtrl::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    if (ppmk != nullptr) *ppmk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP COrxCtrl::InitFromData(IDataObject*, BOOL, DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP COrxCtrl::GetClipboardData(DWORD, IDataObject** ppDataObject) {
    if (ppDataObject != nullptr) *ppDataObject = nullptr;
    return E_NOTIMPL;
}

// In-place activation (and showing, which activates a control that is
// activated when visible) creates the control's window on the calling
// thread, inside the container's window where the container's in-place
// site names one; the properties verb shows the property page.
STDMETHODIMP COrxCtrl::DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND hwndParent,
                              LPCRECT lprcPosRect) {
    switch (iVerb) {
        // The four verbs are treated alike; showing or UI activation does no more than in-place
        // activation.
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_UIACTIVATE:
        case OLEIVERB_INPLACEACTIVATE:
            return ActivateInPlace(pActiveSite, hwndParent, lprcPosRect);
        case OLEIVERB_PROPERTIES:
            (void)ShowPropertyPage(window_);
            return S_OK;
        default:
            return OLEOBJ_E_INVALIDVERB;
    }
}

STDMETHODIMP COrxCtrl::EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) {
    if (ppEnumOleVerb != nullptr) *ppEnumOleVerb = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP COrxCtrl::Update() {
    return S_OK;
}
STDMETHODIMP COrxCtrl::IsUpToDate() {
    return S_OK;
}

STDMETHODIMP COrxCtrl::GetUserClassID(CLSID* pClsid) {
    if (pClsid == nullptr) return E_POINTER;
    *pClsid = CLSID_OrxCtrl;
    return S_OK;
}

STDMETHODIMP COrxCtrl::GetUserType(DWORD, LPOLESTR* pszUserType) {
    if (pszUserType == nullptr) return E_POINTER;
    // sizeof counts the terminator only while the name is declared as an array; for a pointer it
    // would give the pointer's size. A three-letter name gives 4 elements, which is 8 bytes of
    // two-byte OLECHAR.
    const std::size_t n = sizeof kOrxCtrlTypeName;  // with the terminator
    // Ownership passes to the caller, who must free the string with CoTaskMemFree; the task
    // allocator is what COM requires for strings returned this way.
    auto* text = static_cast<OLECHAR*>(CoTaskMemAlloc(n * sizeof(OLECHAR)));
    if (text == nullptr) return E_OUTOFMEMORY;
    // Each char is widened by itself with no code page conversion, so the type name has to stay
    // plain ASCII.
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<OLECHAR>(kOrxCtrlTypeName[i]);
    *pszUserType = text;
    return S_OK;
}

STDMETHODIMP COrxCtrl::SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    if (psizel == nullptr) return E_POINTER;
    if (dwDrawAspect != DVASPECT_CONTENT) return E_FAIL;
    // Only a real change marks the control as modified. On a new control, 661 by 661 leaves the
    // flag as it was, while 1000 by 661 sets it. The window itself is not resized here.
    if (extent_.cx != psizel->cx || extent_.cy != psizel->cy) modified_ = true;
    extent_ = *psizel;
    return S_OK;
}

STDMETHODIMP COrxCtrl::GetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
    if (psizel == nullptr) return E_POINTER;
    if (dwDrawAspect != DVASPECT_CONTENT) return E_FAIL;
    *psizel = extent_;
    return S_OK;
}

STDMETHODIMP COrxCtrl::Advise(IAdviseSink*, DWORD* pdwConnection) {
    // A cookie of 0 means no connection, so a caller that keeps it has nothing to undo.
    if (pdwConnection != nullptr) *pdwConnection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP COrxCtrl::Unadvise(DWORD) {
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP COrxCtrl::EnumAdvise(IEnumSTATDATA** ppenumAdvise) {
    if (ppenumAdvise != nullptr) *ppenumAdvise = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP COrxCtrl::GetMiscStatus(DWORD, DWORD* pdwStatus) {
    // The aspect is ignored: the same flags are reported for each one. The static_assert at the
    // top ties the constant to the OLEMISC flags it must contain.
    if (pdwStatus == nullptr) return E_POINTER;
    *pdwStatus = kOrxMiscStatus;
    return S_OK;
}

STDMETHODIMP COrxCtrl::SetColorScheme(LOGPALETTE*) {
    return E_NOTIMPL;
}
