/*
 * ocidl.h: connection points, through which a control reaches the event sinks
 * of its container. A container finds the point for an event interface with
 * IConnectionPointContainer::FindConnectionPoint and hands its sink to
 * IConnectionPoint::Advise, which answers a nonzero cookie for Unadvise.
 * <orxcom.h> has a ready sink table for implementing a connection point.
 */
#ifndef ORX_COM_OCIDL_H
#define ORX_COM_OCIDL_H

#include "oaidl.h"
#include "oleidl.h"

#ifdef __cplusplus

inline constexpr IID IID_IConnectionPointContainer =
    OrxGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IConnectionPoint = OrxGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");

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

#endif /* __cplusplus */

#endif /* ORX_COM_OCIDL_H */
