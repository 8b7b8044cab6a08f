// site.cpp: the container's side of one placed control.
#include "site.h"

namespace orxhost {

// ---- ControlSite: IUnknown ----------------------------------------------------
STDMETHODIMP ControlSite::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
        *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
        *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
        *ppv = static_cast<IOleInPlaceFrame*>(this);
    else if (riid == IID_IOleControlSite)
        *ppv = static_cast<IOleControlSite*>(this);
    else if (riid == IID_IDispatch)
        *ppv = static_cast<IDispatch*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ControlSite::AddRef() {
    return ++refs_;
}

STDMETHODIMP_(ULONG) ControlSite::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// ---- IOleClientSite ---------------------------------------------------------------
STDMETHODIMP ControlSite::SaveObject() {
    return E_NOTIMPL;  // the form keeps no saved state of its controls
}
STDMETHODIMP ControlSite::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    if (ppmk != nullptr) *ppmk = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::GetContainer(IOleContainer** ppContainer) {
    if (ppContainer != nullptr) *ppContainer = nullptr;
    return E_NOINTERFACE;
}
STDMETHODIMP ControlSite::ShowObject() {
    shown_ = true;
    return S_OK;
}
STDMETHODIMP ControlSite::OnShowWindow(BOOL) {
    return S_OK;
}
STDMETHODIMP ControlSite::RequestNewObjectLayout() {
    return E_NOTIMPL;
}

// ---- IOleWindow -------------------------------------------------------------------
STDMETHODIMP ControlSite::GetWindow(HWND* phwnd) {
    if (phwnd == nullptr) return E_POINTER;
    *phwnd = form_;
    return S_OK;
}
STDMETHODIMP ControlSite::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}

// ---- IOleInPlaceSite ------------------------------------------------------------
STDMETHODIMP ControlSite::CanInPlaceActivate() {
    return S_OK;
}
STDMETHODIMP ControlSite::OnInPlaceActivate() {
    active_ = true;
    return S_OK;
}
STDMETHODIMP ControlSite::OnUIActivate() {
    return S_OK;
}
STDMETHODIMP ControlSite::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                           LPRECT lprcPosRect, LPRECT lprcClipRect,
                                           LPOLEINPLACEFRAMEINFO lpFrameInfo) {
    if (ppFrame == nullptr || ppDoc == nullptr || lprcPosRect == nullptr ||
        lprcClipRect == nullptr || lpFrameInfo == nullptr)
        return E_POINTER;
    *ppFrame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *ppDoc = nullptr;  // the frame is the document window as well
    *lprcPosRect = place_;
    *lprcClipRect = place_;
    lpFrameInfo->fMDIApp = FALSE;
    lpFrameInfo->hwndFrame = form_;
    lpFrameInfo->haccel = nullptr;
    lpFrameInfo->cAccelEntries = 0;
    return S_OK;
}
STDMETHODIMP ControlSite::Scroll(SIZE) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::OnUIDeactivate(BOOL) {
    return S_OK;
}
STDMETHODIMP ControlSite::OnInPlaceDeactivate() {
    active_ = false;
    return S_OK;
}
STDMETHODIMP ControlSite::DiscardUndoState() {
    return S_OK;
}
STDMETHODIMP ControlSite::DeactivateAndUndo() {
    return S_OK;
}
STDMETHODIMP ControlSite::OnPosRectChange(LPCRECT lprcPosRect) {
    if (lprcPosRect == nullptr) return E_POINTER;
    return S_OK;  // the form's layout keeps the control's place
}

// ---- IOleInPlaceUIWindow, IOleInPlaceFrame ------------------------------------------
STDMETHODIMP ControlSite::GetBorder(LPRECT) {
    return INPLACE_E_NOTOOLSPACE;
}
STDMETHODIMP ControlSite::RequestBorderSpace(LPCBORDERWIDTHS) {
    return INPLACE_E_NOTOOLSPACE;
}
STDMETHODIMP ControlSite::SetBorderSpace(LPCBORDERWIDTHS) {
    return OLE_E_INVALIDRECT;
}
STDMETHODIMP ControlSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) {
    return S_OK;
}
STDMETHODIMP ControlSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::SetMenu(HMENU, HOLEMENU, HWND) {
    return S_OK;
}
STDMETHODIMP ControlSite::RemoveMenus(HMENU) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::SetStatusText(LPCOLESTR) {
    return S_OK;
}
STDMETHODIMP ControlSite::EnableModeless(BOOL) {
    return S_OK;
}
STDMETHODIMP ControlSite::TranslateAccelerator(LPMSG, WORD) {
    return S_FALSE;
}

// ---- IOleControlSite --------------------------------------------------------------
STDMETHODIMP ControlSite::OnControlInfoChanged() {
    return S_OK;
}
STDMETHODIMP ControlSite::LockInPlaceActive(BOOL) {
    return S_OK;
}
STDMETHODIMP ControlSite::GetExtendedControl(IDispatch** ppDisp) {
    if (ppDisp != nullptr) *ppDisp = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::TransformCoords(POINTL*, POINTF*, DWORD) {
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::TranslateAccelerator(MSG*, DWORD) {
    return S_FALSE;
}
STDMETHODIMP ControlSite::OnFocus(BOOL) {
    return S_OK;
}
STDMETHODIMP ControlSite::ShowPropertyFrame() {
    return E_NOTIMPL;
}

// ---- IDispatch: ambient properties ------------------------------------------------
STDMETHODIMP ControlSite::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}
STDMETHODIMP ControlSite::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP ControlSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return DISP_E_UNKNOWNNAME;
}
STDMETHODIMP ControlSite::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*,
                                 VARIANT* pVarResult, EXCEPINFO*, UINT*) {
    if (pVarResult == nullptr) return E_POINTER;
    VariantInit(pVarResult);
    switch (dispIdMember) {
        case DISPID_AMBIENT_USERMODE:  // the form runs, or is being designed
            pVarResult->vt = VT_BOOL;
            pVarResult->boolVal = userMode_ ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case DISPID_AMBIENT_UIDEAD:
            pVarResult->vt = VT_BOOL;
            pVarResult->boolVal = VARIANT_FALSE;
            return S_OK;
        case DISPID_AMBIENT_DISPLAYNAME:
            pVarResult->vt = VT_BSTR;
            pVarResult->bstrVal = SysAllocString(name_);
            return pVarResult->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
}

}  // namespace orxhost
