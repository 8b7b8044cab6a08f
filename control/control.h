// control.h: COrxCtrl, the ActiveX control object of the ORX module.
//
// One object answers _DOrx (IDispatch), IConnectionPointContainer with one
// connection point for _DOrxEvents, IOleObject, and what containers ask for
// before they site and show a control: IOleInPlaceObject,
// IOleInPlaceActiveObject, IOleControl, IViewObject2, IPersistStreamInit,
// IPersistPropertyBag, IProvideClassInfo2 and ISpecifyPropertyPages. It
// holds nothing of the system's state: the link, the panel model and the
// other tables are module-wide and shared by every control object. Its own
// state is its window, its event sinks, its client site and its extent.
//
// On its form the control is invisible at run time (OLEMISC_INVISIBLEATRUNTIME):
// while the container's ambient UserMode is true (or the container has no
// ambient properties) its window exists but stays hidden, so the form shows
// through and the window still takes the link's notifications (`Handle`
// names it). While the form is being designed (UserMode false) the window
// shows the control's face: its icon and name (orxface.h). Its window erases
// its own background in either mode.
//
// Threads: every member runs on the hosting program's thread, which also
// owns the window created by DoVerb; the window procedure fires the events.
// The link thread only posts to the window.
//
// Sections
//   1. module-wide counts (objects and server locks)
//   2. the control
//   3. the class factory
#pragma once

#include <ole2.h>
#include <olectl.h>
#include <orxcom.h>
#include <orxface.h>

#include <atomic>
#include <cstdint>
#include <span>

#include "interface/dispatch_table.h"

// ---------------------------------------------------------------------------
// 1. module-wide counts
// ---------------------------------------------------------------------------
// Live objects (controls and factories) and LockServer locks: the module can
// be unloaded only when both are 0.
extern std::atomic<long> g_orxObjects;
extern std::atomic<long> g_orxLocks;

inline constexpr IID IID_DOrx = OrxGuid("{8958A1E1-CE80-11D1-90F7-0000E20D9C03}");
inline constexpr IID IID_DOrxEvents = OrxGuid("{8958A1E2-CE80-11D1-90F7-0000E20D9C03}");
inline constexpr CLSID CLSID_OrxCtrl = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
inline constexpr CLSID CLSID_OrxPropPage = OrxGuid("{8958A1E3-CE80-11D1-90F7-0000E20D9C03}");
inline constexpr GUID LIBID_ORXLib = OrxGuid("{8958A1E0-CE80-11D1-90F7-0000E20D9C03}");

// The extent of a new control, in HIMETRIC units (0.01 mm), and the version
// its saved state carries (1.0).
inline constexpr LONG kOrxDefaultExtent = 661;
inline constexpr DWORD kOrxStateVersion = 0x00010000;

// What the control shows on a form that is being designed: the module's
// icon and the control's type name.
extern const OrxFace kOrxCtrlFace;

// ---------------------------------------------------------------------------
// 2. the control
// ---------------------------------------------------------------------------
class COrxCtrl;

// The connection point for _DOrxEvents; lives inside its control and shares
// its reference count.
class OrxEventPoint final : public IConnectionPoint {
  public:
    explicit OrxEventPoint(COrxCtrl& owner) : owner_(owner) {}
    OrxEventPoint(const OrxEventPoint&) = delete;
    OrxEventPoint& operator=(const OrxEventPoint&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetConnectionInterface(IID* pIID) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    STDMETHODIMP Unadvise(DWORD dwCookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) override;

    // Fires event `dispid` with its arguments in declared order.
    int Fire(std::int32_t dispid, std::span<VARIANTARG> args);
    void ReleaseAll() { OrxSinkReleaseAll(sinks_); }

  private:
    COrxCtrl& owner_;
    OrxSinkTable sinks_;
};

class COrxCtrl final : public IDispatch,
                       public IConnectionPointContainer,
                       public IOleObject,
                       public IOleInPlaceObject,
                       public IOleInPlaceActiveObject,
                       public IOleControl,
                       public IViewObject2,
                       public IPersistStreamInit,
                       public IPersistPropertyBag,
                       public IProvideClassInfo2,
                       public ISpecifyPropertyPages {
  public:
    COrxCtrl();
    COrxCtrl(const COrxCtrl&) = delete;
    COrxCtrl& operator=(const COrxCtrl&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch (_DOrx)
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* pClientSite) override;
    STDMETHODIMP GetClientSite(IOleClientSite** ppClientSite) override;
    STDMETHODIMP SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) override;
    STDMETHODIMP Close(DWORD dwSaveOption) override;
    STDMETHODIMP SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) override;
    STDMETHODIMP GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
    STDMETHODIMP InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) override;
    STDMETHODIMP GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) override;
    STDMETHODIMP DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex,
                        HWND hwndParent, LPCRECT lprcPosRect) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) override;
    STDMETHODIMP Update() override;
    STDMETHODIMP IsUpToDate() override;
    STDMETHODIMP GetUserClassID(CLSID* pClsid) override;
    STDMETHODIMP GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) override;
    STDMETHODIMP SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    STDMETHODIMP GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override;
    STDMETHODIMP Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
    STDMETHODIMP Unadvise(DWORD dwConnection) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** ppenumAdvise) override;
    STDMETHODIMP GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE* pLogpal) override;

    // IOleWindow (of IOleInPlaceObject and IOleInPlaceActiveObject)
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL fEnterMode) override;
    // IOleInPlaceObject
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) override;
    STDMETHODIMP ReactivateAndUndo() override;
    // IOleInPlaceActiveObject
    STDMETHODIMP TranslateAccelerator(LPMSG lpmsg) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL fActivate) override;
    STDMETHODIMP OnDocWindowActivate(BOOL fActivate) override;
    STDMETHODIMP ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                              BOOL fFrameWindow) override;
    STDMETHODIMP EnableModeless(BOOL fEnable) override;

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO* pCI) override;
    STDMETHODIMP OnMnemonic(MSG* pMsg) override;
    STDMETHODIMP OnAmbientPropertyChange(DISPID dispID) override;
    STDMETHODIMP FreezeEvents(BOOL bFreeze) override;

    // IViewObject2
    STDMETHODIMP Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                      HDC hdcTargetDev, HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds,
                      BOOL(STDMETHODCALLTYPE* pfnContinue)(ULONG_PTR dwContinue),
                      ULONG_PTR dwContinue) override;
    STDMETHODIMP GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                             HDC hicTargetDev, LOGPALETTE** ppColorSet) override;
    STDMETHODIMP Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) override;
    STDMETHODIMP Unfreeze(DWORD dwFreeze) override;
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) override;
    STDMETHODIMP GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) override;
    STDMETHODIMP GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd,
                           LPSIZEL lpsizel) override;

    // IPersist (of IPersistStreamInit and IPersistPropertyBag)
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    // IPersistStreamInit: the state is the version and the extent, 12 bytes
    // (little-endian words: version, width, height).
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPSTREAM pStm) override;
    STDMETHODIMP Save(LPSTREAM pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pCbSize) override;
    STDMETHODIMP InitNew() override;  // also IPersistPropertyBag's
    // IPersistPropertyBag: "_Version", "_ExtentX", "_ExtentY", "_StockProps".
    STDMETHODIMP Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    STDMETHODIMP Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // IProvideClassInfo2
    STDMETHODIMP GetClassInfo(ITypeInfo** ppTI) override;
    STDMETHODIMP GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pPages) override;

    // The control's window (nullptr until activation).
    HWND Window() const { return window_; }
    // True while the container's form is being designed (ambient UserMode
    // false), as last read from the site.
    bool Designing() const { return designing_; }
    bool Modified() const { return modified_; }
    bool InPlaceActive() const { return inPlaceSite_ != nullptr; }

    // WM_USER+100: fires the event of the notification and frees its record.
    void OnLinkNotify(WPARAM code, LPARAM value);

    // The event fire operations, one per event of _DOrxEvents.
    void FireStart(std::int16_t dt);
    void FireAlarm(std::int16_t kind, std::int16_t unit, std::int16_t num, std::int32_t dt,
                   std::int32_t add);
    void FireDisplay(std::int16_t typ, std::int16_t pg, std::int16_t fld, std::int16_t sw,
                     std::int32_t dt, std::int32_t add);
    void FireDtmgr(std::int32_t typ, std::int32_t kind, std::int32_t num, std::int32_t dt,
                   std::int32_t add);
    void FireFstop(std::int16_t cnt);
    void FireLotend(std::int16_t dt, std::int16_t cnt, std::int16_t max);
    void FirePgset(std::int16_t pg);
    void FireStop(std::int16_t dt);
    void FireTmpalm(std::int16_t dt);
    void FireSttdt(std::int16_t kind, std::int16_t num, std::int32_t lotd, std::int32_t acmd);

    // The window procedure of the control's window class.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  private:
    ~COrxCtrl();
    HRESULT CreateControlWindow(HWND parent, LPCRECT position = nullptr);
    // In-place activation through the container's in-place site.
    HRESULT ActivateInPlace(IOleClientSite* activeSite, HWND parent, LPCRECT position);
    void DestroyControlWindow();
    // Reads the ambient UserMode from `site` (the client site when null);
    // a site without ambient properties runs its form.
    void ReadUserMode(IOleClientSite* site = nullptr);
    HRESULT InvokeProperty(const MemberDesc& member, WORD wFlags, DISPPARAMS* params,
                           VARIANT* result, UINT* argErr);

    std::atomic<ULONG> refs_{1};
    OrxEventPoint events_{*this};
    HWND window_ = nullptr;                   // owned; created on the activating thread
    IOleClientSite* clientSite_ = nullptr;    // one reference held
    IOleInPlaceSite* inPlaceSite_ = nullptr;  // while in-place active; one reference
    IAdviseSink* viewSink_ = nullptr;         // IViewObject::SetAdvise; one reference
    DWORD viewAspects_ = 0, viewAdvf_ = 0;
    SIZEL extent_{kOrxDefaultExtent, kOrxDefaultExtent};
    int freezeCount_ = 0;     // IOleControl::FreezeEvents nesting (events still fire)
    bool designing_ = false;  // the ambient UserMode is false
    bool modified_ = false;   // set by writes to Message and Handle, and by SetExtent
};

// ---------------------------------------------------------------------------
// 3. the class factory
// ---------------------------------------------------------------------------
class OrxClassFactory final : public IClassFactory {
  public:
    OrxClassFactory();
    OrxClassFactory(const OrxClassFactory&) = delete;
    OrxClassFactory& operator=(const OrxClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

  private:
    ~OrxClassFactory();
    std::atomic<ULONG> refs_{1};
};

// The module's entries, also callable in-process without the exported names.
HRESULT OrxGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT OrxCanUnloadNow();
HRESULT OrxRegisterServer();
HRESULT OrxUnregisterServer();
