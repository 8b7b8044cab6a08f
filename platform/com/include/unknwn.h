/*
 * unknwn.h: IUnknown and IClassFactory.
 *
 * Interfaces are structs of pure virtual functions in COM's slot order with no
 * destructor, so an object's first word points at a table of function
 * pointers laid out as COM's vtable and each member is called with the object
 * as its first argument: a client written against COM calls these objects
 * unchanged. An implementing class should be `final` (it deletes itself in
 * Release, and the interfaces have no virtual destructor).
 */
#ifndef ORX_COM_UNKNWN_H
#define ORX_COM_UNKNWN_H

#include "wtypes.h"

#ifdef __cplusplus

inline constexpr IID IID_IUnknown = OrxGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = OrxGuid("{00000001-0000-0000-C000-000000000046}");

struct IUnknown {
    /* slot 0 */ STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
    /* slot 1 */ STDMETHOD_(ULONG, AddRef)() PURE;
    /* slot 2 */ STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
    /* slot 3 */ STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
    /* slot 4 */ STDMETHOD(LockServer)(BOOL fLock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;

#endif /* __cplusplus */

#endif /* ORX_COM_UNKNWN_H */
