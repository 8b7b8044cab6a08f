// COrxCtrl toward its container: in-place activation, the view, the saved
// state, the class information and the property pages.
//
// Sections
//   1. in-place activation (IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject)
//   2. IOleControl and the ambient UserMode
//   3. the view (IViewObject2): nothing at run time, the face at design time
//   4. the saved state (IPersistStreamInit, IPersistPropertyBag)
//   5. class information (IProvideClassInfo2) and property pages
#include <cstring>

#include "control/control.h"

// ---------------------------------------------------------------------------
// 1. in-place activation
// ---------------------------------------------------------------------------
// With an in-place site (the active site DoVerb names, else the client
// site) the control asks the site's leave, takes its window and position
// and makes its own window a child there, telling the site it is active.
// Without one it makes its window as a child of hwndParent (a top-level
// window when that is NULL as well): hosts that know nothing of in-place
// sites still get a window for the link. The window shows only while the
// site's form is being designed.
HRESULT COrxCtrl::ActivateInPlace(IOleClientSite* activeSite, HWND parent, LPCRECT position) {
    if (window_ != nullptr) return S_OK;  // active already
    IOleClientSite* site = activeSite != nullptr ? activeSite : clientSite_;
    ReadUserMode(site);
    IOleInPlaceSite* inPlace = nullptr;
    if (site == nullptr ||
        FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))))
        return CreateControlWindow(parent, position);

    if (inPlace->CanInPlaceActivate() != S_OK) {
        inPlace->Release();
        return E_FAIL;
    }
    (void)inPlace->OnInPlaceActivate();
    HWND siteWindow = nullptr;
    if (FAILED(inPlace->GetWindow(&siteWindow))) siteWindow = parent;
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = nullptr;
    RECT pos{0, 0, 0, 0}, clip{0, 0, 0, 0};
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof frameInfo;
    if (SUCCEEDED(inPlace->GetWindowContext(&frame, &document, &pos, &clip, &frameInfo))) {
        if (frame != nullptr) frame->Release();
        if (document != nullptr) document->Release();
    }
    if (position != nullptr) pos = *position;
    const HRESULT hr = CreateControlWindow(siteWindow, &pos);
    if (FAILED(hr)) {
        (void)inPlace->OnInPlaceDeactivate();
        inPlace->Release();
        return hr;
    }
    inPlaceSite_ = inPlace;  // the reference from QueryInterface
    if (site != nullptr) (void)site->ShowObject();
    return S_OK;
}

STDMETHODIMP COrxCtrl::GetWindow(HWND* phwnd) {
    if (phwnd == nullptr) return E_POINTER;
    *phwnd = window_;
    return window_ != nullptr ? S_OK : E_FAIL;
}

STDMETHODIMP COrxCtrl::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;  // the control has no help
}

STDMETHODIMP COrxCtrl::InPlaceDeactivate() {
    if (inPlaceSite_ == nullptr) return S_OK;
    IOleInPlaceSite* site = inPlaceSite_;
    inPlaceSite_ = nullptr;
    DestroyControlWindow();
    (void)site->OnInPlaceDeactivate();
    site->Release();
    return S_OK;
}

STDMETHODIMP COrxCtrl::UIDeactivate() {
    return S_OK;  // never UI-active: the control has no menus, tools or focus
}

STDMETHODIMP COrxCtrl::SetObjectRects(LPCRECT lprcPosRect, LPCRECT) {
    if (lprcPosRect == nullptr) return E_POINTER;
    if (window_ != nullptr)
        MoveWindow(window_, lprcPosRect->left, lprcPosRect->top,
                   lprcPosRect->right - lprcPosRect->left, lprcPosRect->bottom - lprcPosRect->top,
                   TRUE);
    return S_OK;
}

STDMETHODIMP COrxCtrl::ReactivateAndUndo() {
    return INPLACE_E_NOTUNDOABLE;
}

STDMETHODIMP COrxCtrl::TranslateAccelerator(LPMSG) {
    return S_FALSE;  // no accelerators of its own
}

STDMETHODIMP COrxCtrl::OnFrameWindowActivate(BOOL) {
    return S_OK;
}

STDMETHODIMP COrxCtrl::OnDocWindowActivate(BOOL) {
    return S_OK;
}

STDMETHODIMP COrxCtrl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) {
    return S_OK;  // no tool space to negotiate
}

STDMETHODIMP COrxCtrl::EnableModeless(BOOL) {
    return S_OK;
}

// ---------------------------------------------------------------------------
// 2. IOleControl and the ambient UserMode
// ---------------------------------------------------------------------------
void COrxCtrl::ReadUserMode(IOleClientSite* site) {
    if (site == nullptr) site = clientSite_;
    bool designing = false;
    IDispatch* ambient = nullptr;
    if (site != nullptr &&
        SUCCEEDED(site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)))) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET,
                                      &none, &value, nullptr, nullptr))) {
            VARIANT flag;
            VariantInit(&flag);
            if (SUCCEEDED(VariantChangeType(&flag, &value, 0, VT_BOOL)))
                designing = flag.boolVal == VARIANT_FALSE;
            VariantClear(&flag);
        }
        VariantClear(&value);
        ambient->Release();
    }
    designing_ = designing;
}

STDMETHODIMP COrxCtrl::GetControlInfo(CONTROLINFO* pCI) {
    if (pCI == nullptr) return E_POINTER;
    if (pCI->cb < sizeof(CONTROLINFO)) return E_INVALIDARG;
    pCI->hAccel = nullptr;  // no mnemonics
    pCI->cAccel = 0;
    pCI->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP COrxCtrl::OnMnemonic(MSG*) {
    return S_OK;
}

// UserMode is the one ambient property that matters: the window shows or
// hides as the form is designed or runs (DISPID_UNKNOWN: any may have
// changed). A window without a parent (no container's window) never shows.
STDMETHODIMP COrxCtrl::OnAmbientPropertyChange(DISPID dispID) {
    if (dispID != DISPID_AMBIENT_USERMODE && dispID != DISPID_UNKNOWN) return S_OK;
    ReadUserMode();
    if (window_ != nullptr && GetParent(window_) != nullptr)
        (void)ShowWindow(window_, designing_ ? SW_SHOWNA : SW_HIDE);
    return S_OK;
}

// Counted only: a notification is never held back or dropped, so a handler's
// report that arrives while the container is loading still becomes its event.
STDMETHODIMP COrxCtrl::FreezeEvents(BOOL bFreeze) {
    if (bFreeze)
        ++freezeCount_;
    else if (freezeCount_ > 0)
        --freezeCount_;
    return S_OK;
}

// ---------------------------------------------------------------------------
// 3. the view
// ---------------------------------------------------------------------------
// At run time the control is invisible on its form: nothing to draw. At
// design time its face, where the platform draws pictures (E_NOTIMPL where
// it draws none).
STDMETHODIMP COrxCtrl::Draw(DWORD dwDrawAspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdcDraw,
                            LPCRECTL lprcBounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                            ULONG_PTR) {
    if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!designing_) return S_OK;
    if (hdcDraw == nullptr || lprcBounds == nullptr) return E_INVALIDARG;
    const OrxFaceRect bounds{lprcBounds->left, lprcBounds->top, lprcBounds->right,
                             lprcBounds->bottom};
    switch (OrxFaceDraw(hdcDraw, &bounds, &kOrxCtrlFace)) {
        case ORX_FACE_DRAWN:
            return S_OK;
        case ORX_FACE_NOT_DRAWN:
            return E_NOTIMPL;
        default:
            return E_INVALIDARG;
    }
}

STDMETHODIMP COrxCtrl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                   LOGPALETTE** ppColorSet) {
    if (ppColorSet == nullptr) return E_POINTER;
    *ppColorSet = nullptr;
    return S_FALSE;  // no palette
}

STDMETHODIMP COrxCtrl::Freeze(DWORD, LONG, void*, DWORD* pdwFreeze) {
    if (pdwFreeze != nullptr) *pdwFreeze = 0;
    return E_NOTIMPL;
}

STDMETHODIMP COrxCtrl::Unfreeze(DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP COrxCtrl::SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) {
    // Kept for GetAdvise. The windowed control repaints its own window when
    // the form's mode changes; the sink is not called.
    auto* sink = reinterpret_cast<IUnknown*>(pAdvSink);
    if (sink != nullptr) sink->AddRef();
    if (viewSink_ != nullptr) reinterpret_cast<IUnknown*>(viewSink_)->Release();
    viewSink_ = pAdvSink;
    viewAspects_ = aspects;
    viewAdvf_ = advf;
    return S_OK;
}

STDMETHODIMP COrxCtrl::GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) {
    if (pAspects != nullptr) *pAspects = viewAspects_;
    if (pAdvf != nullptr) *pAdvf = viewAdvf_;
    if (ppAdvSink != nullptr) {
        if (viewSink_ != nullptr) reinterpret_cast<IUnknown*>(viewSink_)->AddRef();
        *ppAdvSink = viewSink_;
    }
    return S_OK;
}

STDMETHODIMP COrxCtrl::GetExtent(DWORD dwDrawAspect, LONG, DVTARGETDEVICE*, LPSIZEL lpsizel) {
    return GetExtent(dwDrawAspect, lpsizel);
}

// ---------------------------------------------------------------------------
// 4. the saved state
// ---------------------------------------------------------------------------
namespace {

constexpr ULONG kStateBytes = 12;  // version, width, height

void PutWord(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t GetWord(const unsigned char* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

// Reads a long property from the bag; false when absent or not a number.
bool ReadLong(IPropertyBag* bag, LPCOLESTR name, IErrorLog* log, LONG& out) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;  // the type wanted
    if (FAILED(bag->Read(name, &value, log))) return false;
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
    VariantClear(&value);
    if (FAILED(hr)) return false;
    out = converted.lVal;
    return true;
}

HRESULT WriteLong(IPropertyBag* bag, LPCOLESTR name, LONG number) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return bag->Write(name, &value);
}

}  // namespace

STDMETHODIMP COrxCtrl::GetClassID(CLSID* pClassID) {
    if (pClassID == nullptr) return E_POINTER;
    *pClassID = CLSID_OrxCtrl;
    return S_OK;
}

STDMETHODIMP COrxCtrl::IsDirty() {
    return modified_ ? S_OK : S_FALSE;
}

STDMETHODIMP COrxCtrl::InitNew() {
    extent_ = {kOrxDefaultExtent, kOrxDefaultExtent};
    modified_ = false;
    return S_OK;
}

// A state of another major version is refused; the extent must be positive.
STDMETHODIMP COrxCtrl::Load(LPSTREAM pStm) {
    if (pStm == nullptr) return E_POINTER;
    unsigned char state[kStateBytes] = {};
    ULONG got = 0;
    if (FAILED(pStm->Read(state, kStateBytes, &got)) || got != kStateBytes) return STG_E_READFAULT;
    const std::uint32_t version = GetWord(state);
    const auto cx = static_cast<LONG>(GetWord(state + 4));
    const auto cy = static_cast<LONG>(GetWord(state + 8));
    if ((version >> 16) != (kOrxStateVersion >> 16) || cx <= 0 || cy <= 0) return E_FAIL;
    extent_ = {cx, cy};
    modified_ = false;
    return S_OK;
}

STDMETHODIMP COrxCtrl::Save(LPSTREAM pStm, BOOL fClearDirty) {
    if (pStm == nullptr) return E_POINTER;
    unsigned char state[kStateBytes];
    PutWord(state, kOrxStateVersion);
    PutWord(state + 4, static_cast<std::uint32_t>(extent_.cx));
    PutWord(state + 8, static_cast<std::uint32_t>(extent_.cy));
    ULONG written = 0;
    if (FAILED(pStm->Write(state, kStateBytes, &written)) || written != kStateBytes)
        return STG_E_WRITEFAULT;
    if (fClearDirty) modified_ = false;
    return S_OK;
}

STDMETHODIMP COrxCtrl::GetSizeMax(ULARGE_INTEGER* pCbSize) {
    if (pCbSize == nullptr) return E_POINTER;
    pCbSize->QuadPart = kStateBytes;
    return S_OK;
}

// Missing properties keep their defaults; a present extent must be positive.
STDMETHODIMP COrxCtrl::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) {
    if (pPropBag == nullptr) return E_POINTER;
    LONG version = static_cast<LONG>(kOrxStateVersion);
    (void)ReadLong(pPropBag, OLESTR("_Version"), pErrorLog, version);
    if ((static_cast<DWORD>(version) >> 16) != (kOrxStateVersion >> 16)) return E_FAIL;
    SIZEL extent{kOrxDefaultExtent, kOrxDefaultExtent};
    (void)ReadLong(pPropBag, OLESTR("_ExtentX"), pErrorLog, extent.cx);
    (void)ReadLong(pPropBag, OLESTR("_ExtentY"), pErrorLog, extent.cy);
    if (extent.cx <= 0 || extent.cy <= 0) return E_FAIL;
    extent_ = extent;
    modified_ = false;
    return S_OK;
}

STDMETHODIMP COrxCtrl::Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL) {
    if (pPropBag == nullptr) return E_POINTER;
    HRESULT hr = WriteLong(pPropBag, OLESTR("_Version"), static_cast<LONG>(kOrxStateVersion));
    if (SUCCEEDED(hr)) hr = WriteLong(pPropBag, OLESTR("_ExtentX"), extent_.cx);
    if (SUCCEEDED(hr)) hr = WriteLong(pPropBag, OLESTR("_ExtentY"), extent_.cy);
    if (SUCCEEDED(hr)) hr = WriteLong(pPropBag, OLESTR("_StockProps"), 0);
    if (FAILED(hr)) return hr;
    if (fClearDirty) modified_ = false;
    return S_OK;
}

// ---------------------------------------------------------------------------
// 5. class information and property pages
// ---------------------------------------------------------------------------
// The coclass from the type library embedded in the module, where the
// platform can read it (see OrxLoadModuleTypeLib).
STDMETHODIMP COrxCtrl::GetClassInfo(ITypeInfo** ppTI) {
    if (ppTI == nullptr) return E_POINTER;
    *ppTI = nullptr;
    ITypeLib* lib = nullptr;
    HRESULT hr =
        OrxLoadModuleTypeLib(reinterpret_cast<const void*>(&OrxGetClassObject), false, &lib);
    if (hr == TYPE_E_CANTLOADLIBRARY) return E_NOTIMPL;
    if (FAILED(hr)) return hr;
    hr = lib->GetTypeInfoOfGuid(CLSID_OrxCtrl, ppTI);
    lib->Release();
    return hr;
}

STDMETHODIMP COrxCtrl::GetGUID(DWORD dwGuidKind, GUID* pGUID) {
    if (pGUID == nullptr) return E_POINTER;
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *pGUID = GUID_NULL;
        return E_INVALIDARG;
    }
    *pGUID = IID_DOrxEvents;
    return S_OK;
}

// The control has one page, but it is shown by the control itself (the
// properties verb), not as a page object in a container's frame: no page is
// offered here.
STDMETHODIMP COrxCtrl::GetPages(CAUUID* pPages) {
    if (pPages == nullptr) return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
}
