/*
 * oleidl.h: IOleObject, the embedding interface through which a container
 * activates a control (DoVerb), with its verbs and misc-status bits; the
 * in-place interfaces of object and container (IOleWindow,
 * IOleInPlaceObject, IOleInPlaceActiveObject, IOleClientSite,
 * IOleInPlaceSite, IOleInPlaceUIWindow, IOleInPlaceFrame) and the view
 * interfaces (IViewObject, IViewObject2), all in COM's slot order.
 *
 * The interfaces these only pass through (moniker, data object, advise sink,
 * enumerators, container) are declared without members.
 */
#ifndef ORX_COM_OLEIDL_H
#define ORX_COM_OLEIDL_H

#include "objbase.h"

#ifdef __cplusplus

/* Being inline constexpr, the ids can be included in several source files without duplicate
   definitions, and each text must convert at compile time. The numbers do not follow inheritance:
   IOleInPlaceObject is 113, its base IOleWindow 114. QueryInterface therefore has to compare each
   id separately; an in-place frame answers for 116, 115, 114 and IUnknown. */
inline constexpr IID IID_IOleObject = OrxGuid("{00000112-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleWindow = OrxGuid("{00000114-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceObject = OrxGuid("{00000113-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceActiveObject =
    OrxGuid("{00000117-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleClientSite = OrxGuid("{00000118-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceSite = OrxGuid("{00000119-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceUIWindow = OrxGuid("{00000115-0000-0000-C000-000000000046}");
inline constexpr IID IID_IOleInPlaceFrame = OrxGuid("{00000116-0000-0000-C000-000000000046}");
inline constexpr IID IID_IViewObject = OrxGuid("{0000010D-0000-0000-C000-000000000046}");
inline constexpr IID IID_IViewObject2 = OrxGuid("{00000127-0000-0000-C000-000000000046}");

/* Needed ahead of the definitions because the interfaces refer to each other:
   IOleInPlaceActiveObject::ResizeBorder takes an IOleInPlaceUIWindow, whose SetActiveObject takes
   an IOleInPlaceActiveObject. */
struct IOleClientSite;
/* While this type is incomplete, its pointers can be stored and passed on, but not called through.
   That includes AddRef and Release, since the compiler cannot see that it derives from IUnknown. */
struct IOleContainer;
struct IOleInPlaceUIWindow;
struct IOleInPlaceActiveObject;
struct IMoniker;
struct IDataObject;
struct IAdviseSink;
struct IEnumOLEVERB;
struct IEnumSTATDATA;
typedef struct tagLOGPALETTE LOGPALETTE;

/* Standard verbs (IOleObject::DoVerb) */
#define OLEIVERB_PRIMARY (0L)
/* Zero and the negative numbers are the standard verbs; positive numbers are left to the object's
   own. <olectl.h> continues this run with OLEIVERB_PROPERTIES at -7, so that value is taken. */
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)

/* IOleObject::GetMiscStatus bits */
typedef enum tagOLEMISC {
    /* One bit per value, so that a status can combine them: OLEMISC_INSIDEOUT |
       OLEMISC_ACTIVATEWHENVISIBLE is 0x80 | 0x100 = 0x180. Test with &, not ==. */
    OLEMISC_RECOMPOSEONRESIZE = 0x1,
    OLEMISC_ONLYICONIC = 0x2,
    OLEMISC_INSERTNOTREPLACE = 0x4,
    OLEMISC_STATIC = 0x8,
    OLEMISC_CANTLINKINSIDE = 0x10,
    OLEMISC_CANLINKBYOLE1 = 0x20,
    OLEMISC_ISLINKOBJECT = 0x40,
    OLEMISC_INSIDEOUT = 0x80,
    OLEMISC_ACTIVATEWHENVISIBLE = 0x100,
    OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200,
    OLEMISC_INVISIBLEATRUNTIME = 0x400,
    OLEMISC_ALWAYSRUN = 0x800,
    OLEMISC_ACTSLIKEBUTTON = 0x1000,
    OLEMISC_ACTSLIKELABEL = 0x2000,
    OLEMISC_NOUIACTIVATE = 0x4000,
    OLEMISC_ALIGNABLE = 0x8000,
    OLEMISC_SIMPLEFRAME = 0x10000,
    /* Asks the container to call SetClientSite before it loads or initialises the object, so that
       the object can already reach its site during that step. */
    OLEMISC_SETCLIENTSITEFIRST = 0x20000,
    OLEMISC_IMEMODE = 0x40000
} OLEMISC;

/* Alternatives, not bits, passed to IOleObject::Close. Zero is a real choice here: Close(0) asks
   for changes to be saved, not discarded. */
typedef enum tagOLECLOSE {
    OLECLOSE_SAVEIFDIRTY = 0,
    OLECLOSE_NOSAVE = 1,
    OLECLOSE_PROMPTSAVE = 2
} OLECLOSE;
/* Selects the text for IOleObject::GetUserType. Numbering starts at 1, so a zeroed argument
   matches none of these. */
typedef enum tagUSERCLASSTYPE {
    USERCLASSTYPE_FULL = 1,
    USERCLASSTYPE_SHORT = 2,
    USERCLASSTYPE_APPNAME = 3
} USERCLASSTYPE;
/* The values double, so a set of aspects fits one DWORD: content and icon together are 1 | 4 = 5.
   Drawing and extent calls take a single aspect. */
typedef enum tagDVASPECT {
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8
} DVASPECT;

/* The declaration order is the binary contract: IUnknown fills slots 0 to 2, so DoVerb in slot 11
   lies 88 bytes into a table of 8-byte pointers. Inserting or moving a method would make
   separately built callers reach the wrong function. Extents are in HIMETRIC units of 0.01 mm, so
   one inch is 2540, whereas DoVerb's rectangle is in pixels of hwndParent. */
struct IOleObject : IUnknown {
    /* slot  3 */ STDMETHOD(SetClientSite)(IOleClientSite* pClientSite) PURE;
    /* slot  4 */ STDMETHOD(GetClientSite)(IOleClientSite** ppClientSite) PURE;
    /* slot  5 */ STDMETHOD(SetHostNames)(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) PURE;
    /* slot  6 */ STDMETHOD(Close)(DWORD dwSaveOption) PURE;
    /* slot  7 */ STDMETHOD(SetMoniker)(DWORD dwWhichMoniker, IMoniker* pmk) PURE;
    /* slot  8 */ STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) PURE;
    /* slot  9 */ STDMETHOD(InitFromData)(IDataObject* pDataObject, BOOL fCreation,
                                          DWORD dwReserved) PURE;
    /* slot 10 */ STDMETHOD(GetClipboardData)(DWORD dwReserved, IDataObject** ppDataObject) PURE;
    /* slot 11 */ STDMETHOD(DoVerb)(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite,
                                    LONG lindex, HWND hwndParent, LPCRECT lprcPosRect) PURE;
    /* slot 12 */ STDMETHOD(EnumVerbs)(IEnumOLEVERB** ppEnumOleVerb) PURE;
    /* slot 13 */ STDMETHOD(Update)() PURE;
    /* slot 14 */ STDMETHOD(IsUpToDate)() PURE;
    /* slot 15 */ STDMETHOD(GetUserClassID)(CLSID* pClsid) PURE;
    /* slot 16 */ STDMETHOD(GetUserType)(DWORD dwFormOfType, LPOLESTR* pszUserType) PURE;
    /* slot 17 */ STDMETHOD(SetExtent)(DWORD dwDrawAspect, SIZEL* psizel) PURE;
    /* slot 18 */ STDMETHOD(GetExtent)(DWORD dwDrawAspect, SIZEL* psizel) PURE;
    /* slot 19 */ STDMETHOD(Advise)(IAdviseSink* pAdvSink, DWORD* pdwConnection) PURE;
    /* slot 20 */ STDMETHOD(Unadvise)(DWORD dwConnection) PURE;
    /* slot 21 */ STDMETHOD(EnumAdvise)(IEnumSTATDATA** ppenumAdvise) PURE;
    /* slot 22 */ STDMETHOD(GetMiscStatus)(DWORD dwAspect, DWORD* pdwStatus) PURE;
    /* slot 23 */ STDMETHOD(SetColorScheme)(LOGPALETTE* pLogpal) PURE;
};
typedef IOleObject* LPOLEOBJECT;

/* Common base that keeps GetWindow in slot 3 for objects, sites and frames. The inheritance is not
   virtual: a class deriving from both IOleInPlaceObject and IOleInPlaceActiveObject holds two
   IOleWindow bases. One override serves both, but a cast to IOleWindow or IUnknown must name a
   branch, and IUnknown must come from the same branch each time to keep COM identity. */
struct IOleWindow : IUnknown {
    /* slot 3 */ STDMETHOD(GetWindow)(HWND* phwnd) PURE;
    /* slot 4 */ STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) PURE;
};

/* UIDeactivate takes away only the menus, toolbars and focus; InPlaceDeactivate ends the in-place
   state as a whole. SetObjectRects shows the intersection of its rectangles: a position 200 wide
   clipped to 150 from the same left edge shows 150, without rescaling the object. */
struct IOleInPlaceObject : IOleWindow {
    /* slot 5 */ STDMETHOD(InPlaceDeactivate)() PURE;
    /* slot 6 */ STDMETHOD(UIDeactivate)() PURE;
    /* slot 7 */ STDMETHOD(SetObjectRects)(LPCRECT lprcPosRect, LPCRECT lprcClipRect) PURE;
    /* slot 8 */ STDMETHOD(ReactivateAndUndo)() PURE;
};

/* The object hands this interface to the frame and document window through SetActiveObject.
   TranslateAccelerator answers S_OK for a message it used and S_FALSE for one the caller should go
   on processing. */
struct IOleInPlaceActiveObject : IOleWindow {
    /* slot 5 */ STDMETHOD(TranslateAccelerator)(LPMSG lpmsg) PURE;
    /* slot 6 */ STDMETHOD(OnFrameWindowActivate)(BOOL fActivate) PURE;
    /* slot 7 */ STDMETHOD(OnDocWindowActivate)(BOOL fActivate) PURE;
    /* slot 8 */ STDMETHOD(ResizeBorder)(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                                         BOOL fFrameWindow) PURE;
    /* slot 9 */ STDMETHOD(EnableModeless)(BOOL fEnable) PURE;
};

/* The container's side of the embedding, given to the object by SetClientSite. Object and
   container may then hold references to each other, so the container ends the cycle with
   SetClientSite(NULL) when it lets the object go. */
struct IOleClientSite : IUnknown {
    /* slot 3 */ STDMETHOD(SaveObject)() PURE;
    /* slot 4 */ STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) PURE;
    /* slot 5 */ STDMETHOD(GetContainer)(IOleContainer** ppContainer) PURE;
    /* slot 6 */ STDMETHOD(ShowObject)() PURE;
    /* slot 7 */ STDMETHOD(OnShowWindow)(BOOL fShow) PURE;
    /* slot 8 */ STDMETHOD(RequestNewObjectLayout)() PURE;
};

/* Same layout as RECT but another meaning: each member is the width reserved at that edge. {0, 30,
   0, 0} reserves a strip 30 high at the top; read as coordinates it would have a height of -30.
   Being an alias, it gets no compiler check against such a mix-up. */
typedef RECT BORDERWIDTHS;
typedef const RECT* LPCBORDERWIDTHS;
/* Counts of menus per group in the shared menu bar. The container fills elements 0, 2 and 4, the
   object 1, 3 and 5. With {2, 1, 1, 3, 0, 1}, group 3 starts at menu position 2 + 1 + 1 = 4. */
typedef struct tagOleMenuGroupWidths {
    LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;

typedef struct tagOIFI {
    /* Size of this structure in bytes, set by the object before it calls GetWindowContext; the
       container fills the other members. */
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    /* Number of entries in haccel. */
    UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;

/* Border space is negotiated in order: GetBorder gives the available rectangle, RequestBorderSpace
   asks whether the widths would fit, and SetBorderSpace claims them. */
struct IOleInPlaceUIWindow : IOleWindow {
    /* slot 5 */ STDMETHOD(GetBorder)(LPRECT lprectBorder) PURE;
    /* slot 6 */ STDMETHOD(RequestBorderSpace)(LPCBORDERWIDTHS pborderwidths) PURE;
    /* slot 7 */ STDMETHOD(SetBorderSpace)(LPCBORDERWIDTHS pborderwidths) PURE;
    /* slot 8 */ STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* pActiveObject,
                                            LPCOLESTR pszObjName) PURE;
};

/* For a shared menu the object calls InsertMenus, adds its own menus, then calls SetMenu. On the
   way out it removes its own menus before RemoveMenus lets the container take back its part. */
struct IOleInPlaceFrame : IOleInPlaceUIWindow {
    /* slot  9 */ STDMETHOD(InsertMenus)(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) PURE;
    /* slot 10 */ STDMETHOD(SetMenu)(HMENU hmenuShared, HOLEMENU holemenu,
                                     HWND hwndActiveObject) PURE;
    /* slot 11 */ STDMETHOD(RemoveMenus)(HMENU hmenuShared) PURE;
    /* slot 12 */ STDMETHOD(SetStatusText)(LPCOLESTR pszStatusText) PURE;
    /* slot 13 */ STDMETHOD(EnableModeless)(BOOL fEnable) PURE;
    /* slot 14 */ STDMETHOD(TranslateAccelerator)(LPMSG lpmsg, WORD wID) PURE;
};

/* Notifications nest: CanInPlaceActivate, OnInPlaceActivate, OnUIActivate, then OnUIDeactivate
   before OnInPlaceDeactivate. GetWindowContext may give a null ppDoc result when the document
   window is the frame itself, so check it before use. */
struct IOleInPlaceSite : IOleWindow {
    /* slot  5 */ STDMETHOD(CanInPlaceActivate)() PURE;
    /* slot  6 */ STDMETHOD(OnInPlaceActivate)() PURE;
    /* slot  7 */ STDMETHOD(OnUIActivate)() PURE;
    /* slot  8 */ STDMETHOD(GetWindowContext)(IOleInPlaceFrame** ppFrame,
                                              IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                              LPRECT lprcClipRect,
                                              LPOLEINPLACEFRAMEINFO lpFrameInfo) PURE;
    /* slot  9 */ STDMETHOD(Scroll)(SIZE scrollExtant) PURE;
    /* slot 10 */ STDMETHOD(OnUIDeactivate)(BOOL fUndoable) PURE;
    /* slot 11 */ STDMETHOD(OnInPlaceDeactivate)() PURE;
    /* slot 12 */ STDMETHOD(DiscardUndoState)() PURE;
    /* slot 13 */ STDMETHOD(DeactivateAndUndo)() PURE;
    /* slot 14 */ STDMETHOD(OnPosRectChange)(LPCRECT lprcPosRect) PURE;
};

struct tagDVTARGETDEVICE; /* not described */
typedef tagDVTARGETDEVICE DVTARGETDEVICE;

/* Draw calls pfnContinue, when given, during long drawing and passes dwContinue back unchanged; a
   FALSE answer stops the drawing. The number from Freeze is what Unfreeze needs to undo it. */
struct IViewObject : IUnknown {
    /* slot 3 */ STDMETHOD(Draw)(DWORD dwDrawAspect, LONG lindex, void* pvAspect,
                                 DVTARGETDEVICE* ptd, HDC hdcTargetDev, HDC hdcDraw,
                                 LPCRECTL lprcBounds, LPCRECTL lprcWBounds,
                                 BOOL(STDMETHODCALLTYPE* pfnContinue)(ULONG_PTR dwContinue),
                                 ULONG_PTR dwContinue) PURE;
    /* slot 4 */ STDMETHOD(GetColorSet)(DWORD dwDrawAspect, LONG lindex, void* pvAspect,
                                        DVTARGETDEVICE* ptd, HDC hicTargetDev,
                                        LOGPALETTE** ppColorSet) PURE;
    /* slot 5 */ STDMETHOD(Freeze)(DWORD dwDrawAspect, LONG lindex, void* pvAspect,
                                   DWORD* pdwFreeze) PURE;
    /* slot 6 */ STDMETHOD(Unfreeze)(DWORD dwFreeze) PURE;
    /* slot 7 */ STDMETHOD(SetAdvise)(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) PURE;
    /* slot 8 */ STDMETHOD(GetAdvise)(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) PURE;
};

/* This GetExtent differs in parameters from IOleObject::GetExtent, so a control offering both
   interfaces must override two separate functions. */
struct IViewObject2 : IViewObject {
    /* slot 9 */ STDMETHOD(GetExtent)(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd,
                                      LPSIZEL lpsizel) PURE;
};

#endif /* __cplusplus */

#endif /* ORX_COM_OLEIDL_H */
