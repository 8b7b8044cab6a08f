/*
 * ocidl.h: connection points, through which a control reaches the event sinks
 * of its container. A container finds the point for an event interface with
 * IConnectionPointContainer::FindConnectionPoint and hands its sink to
 * IConnectionPoint::Advise, which answers a nonzero cookie for Unadvise.
 * <orxcom.h> has a ready sink table for implementing a connection point.
 *
 * Also the control interfaces containers ask for (IOleControl,
 * IPersistStreamInit, IPersistPropertyBag with IPropertyBag,
 * IProvideClassInfo and IProvideClassInfo2, ISpecifyPropertyPages), in
 * COM's slot order.
 */
#ifndef ORX_COM_OCIDL_H
#define ORX_COM_OCIDL_H

#include "oaidl.h"
#include "oleidl.h"

#ifdef __cplusplus

inline constexpr IID IID_IConnectionPointContainer =
    OrxGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IConnectionPoint = OrxGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IOleControl = OrxGuid("{B196B288-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IOleControlSite = OrxGuid("{B196B289-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IPersistStreamInit = OrxGuid("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
inline constexpr IID IID_IPersistPropertyBag = OrxGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
inline constexpr IID IID_IPropertyBag = OrxGuid("{55272A00-42CB-11CE-8135-00AA004BB851}");
inline constexpr IID IID_IErrorLog = OrxGuid("{3127CA40-446E-11CE-8135-00AA004BB851}");
inline constexpr IID IID_IProvideClassInfo = OrxGuid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IProvideClassInfo2 = OrxGuid("{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
inline constexpr IID IID_ISpecifyPropertyPages = OrxGuid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");

struct IConnectionPointContainer;
struct IEnumConnections; /* enumeration is not provided by this layer */
struct IEnumConnectionPoints;

typedef struct tagCONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
} CONNECTDATA;

struct IConnectionPoint : IUnknown {
    /* slot 3 */ STDMETHOD(GetConnectionInterface)(IID* pIID) PURE;
    /* slot 4 */ STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) PURE;
    /* slot 5 */ STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) PURE;
    /* slot 6 */ STDMETHOD(Unadvise)(DWORD dwCookie) PURE;
    /* slot 7 */ STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) PURE;
};
typedef IConnectionPoint* LPCONNECTIONPOINT;

struct IConnectionPointContainer : IUnknown {
    /* slot 3 */ STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) PURE;
    /* slot 4 */ STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) PURE;
};
typedef IConnectionPointContainer* LPCONNECTIONPOINTCONTAINER;

typedef struct tagCONTROLINFO {
    ULONG cb;
    HACCEL hAccel;
    USHORT cAccel;
    DWORD dwFlags;
} CONTROLINFO, *LPCONTROLINFO;

struct IOleControl : IUnknown {
    /* slot 3 */ STDMETHOD(GetControlInfo)(CONTROLINFO* pCI) PURE;
    /* slot 4 */ STDMETHOD(OnMnemonic)(MSG* pMsg) PURE;
    /* slot 5 */ STDMETHOD(OnAmbientPropertyChange)(DISPID dispID) PURE;
    /* slot 6 */ STDMETHOD(FreezeEvents)(BOOL bFreeze) PURE;
};

typedef struct tagPOINTF {
    FLOAT x;
    FLOAT y;
} POINTF;

/* The container's side of a control's site (a container provides it; the
   control may ask for it through its client site). */
struct IOleControlSite : IUnknown {
    /* slot 3 */ STDMETHOD(OnControlInfoChanged)() PURE;
    /* slot 4 */ STDMETHOD(LockInPlaceActive)(BOOL fLock) PURE;
    /* slot 5 */ STDMETHOD(GetExtendedControl)(IDispatch** ppDisp) PURE;
    /* slot 6 */ STDMETHOD(TransformCoords)(POINTL* pPtlHimetric, POINTF* pPtfContainer,
                                            DWORD dwFlags) PURE;
    /* slot 7 */ STDMETHOD(TranslateAccelerator)(MSG* pMsg, DWORD grfModifiers) PURE;
    /* slot 8 */ STDMETHOD(OnFocus)(BOOL fGotFocus) PURE;
    /* slot 9 */ STDMETHOD(ShowPropertyFrame)() PURE;
};

struct IPersistStreamInit : IPersist {
    /* slot 4 */ STDMETHOD(IsDirty)() PURE;
    /* slot 5 */ STDMETHOD(Load)(LPSTREAM pStm) PURE;
    /* slot 6 */ STDMETHOD(Save)(LPSTREAM pStm, BOOL fClearDirty) PURE;
    /* slot 7 */ STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pCbSize) PURE;
    /* slot 8 */ STDMETHOD(InitNew)() PURE;
};

struct IErrorLog; /* only passed through */

struct IPropertyBag : IUnknown {
    /* slot 3 */ STDMETHOD(Read)(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) PURE;
    /* slot 4 */ STDMETHOD(Write)(LPCOLESTR pszPropName, VARIANT* pVar) PURE;
};

struct IPersistPropertyBag : IPersist {
    /* slot 4 */ STDMETHOD(InitNew)() PURE;
    /* slot 5 */ STDMETHOD(Load)(IPropertyBag* pPropBag, IErrorLog* pErrorLog) PURE;
    /* slot 6 */ STDMETHOD(Save)(IPropertyBag* pPropBag, BOOL fClearDirty,
                                 BOOL fSaveAllProperties) PURE;
};

#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1

struct IProvideClassInfo : IUnknown {
    /* slot 3 */ STDMETHOD(GetClassInfo)(ITypeInfo** ppTI) PURE;
};

struct IProvideClassInfo2 : IProvideClassInfo {
    /* slot 4 */ STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) PURE;
};

typedef struct tagCAUUID {
    ULONG cElems;
    GUID* pElems; /* task memory, freed by the caller */
} CAUUID;

struct ISpecifyPropertyPages : IUnknown {
    /* slot 3 */ STDMETHOD(GetPages)(CAUUID* pPages) PURE;
};

#endif /* __cplusplus */

#endif /* ORX_COM_OCIDL_H */
