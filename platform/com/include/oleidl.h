/*
 * oleidl.h: IOleObject, the embedding interface through which a container
 * activates a control (DoVerb), with its verbs and misc-status bits.
 *
 * The interfaces IOleObject only passes through (client site, moniker, data
 * object, advise sink, enumerators) are declared without members: this layer
 * provides no container side.
 */
#ifndef ORX_COM_OLEIDL_H
#define ORX_COM_OLEIDL_H

#include "objbase.h"

#ifdef __cplusplus

inline constexpr IID IID_IOleObject = OrxGuid("{00000112-0000-0000-C000-000000000046}");

struct IOleClientSite;
struct IMoniker;
struct IDataObject;
struct IAdviseSink;
struct IEnumOLEVERB;
struct IEnumSTATDATA;
typedef struct tagLOGPALETTE LOGPALETTE;

/* Standard verbs (IOleObject::DoVerb) */
#define OLEIVERB_PRIMARY (0L)
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)

/* IOleObject::GetMiscStatus bits */
typedef enum tagOLEMISC {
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
    OLEMISC_SETCLIENTSITEFIRST = 0x20000,
    OLEMISC_IMEMODE = 0x40000
} OLEMISC;

typedef enum tagOLECLOSE {
    OLECLOSE_SAVEIFDIRTY = 0,
    OLECLOSE_NOSAVE = 1,
    OLECLOSE_PROMPTSAVE = 2
} OLECLOSE;
typedef enum tagUSERCLASSTYPE {
    USERCLASSTYPE_FULL = 1,
    USERCLASSTYPE_SHORT = 2,
    USERCLASSTYPE_APPNAME = 3
} USERCLASSTYPE;
typedef enum tagDVASPECT {
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8
} DVASPECT;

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

#endif /* __cplusplus */

#endif /* ORX_COM_OLEIDL_H */
