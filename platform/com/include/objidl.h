/*
 * objidl.h: persistence interfaces: IPersist, and IStream with its base
 * ISequentialStream, in COM's slot order. This layer provides no stream of
 * its own: a host or test implements one.
 */
#ifndef ORX_COM_OBJIDL_H
#define ORX_COM_OBJIDL_H

#include "unknwn.h"
#include "wtypes.h"

#ifdef __cplusplus

inline constexpr IID IID_IPersist = OrxGuid("{0000010C-0000-0000-C000-000000000046}");
inline constexpr IID IID_ISequentialStream = OrxGuid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
inline constexpr IID IID_IStream = OrxGuid("{0000000C-0000-0000-C000-000000000046}");

struct tagSTATSTG; /* not described */

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STG_E_READFAULT ((HRESULT)0x8003001EL)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001DL)

struct IPersist : IUnknown {
    /* slot 3 */ STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
};

struct ISequentialStream : IUnknown {
    /* slot 3 */ STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
    /* slot 4 */ STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

struct IStream : ISequentialStream {
    /* slot  5 */ STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                  ULARGE_INTEGER* plibNewPosition) PURE;
    /* slot  6 */ STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
    /* slot  7 */ STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                    ULARGE_INTEGER* pcbWritten) PURE;
    /* slot  8 */ STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
    /* slot  9 */ STDMETHOD(Revert)() PURE;
    /* slot 10 */ STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                        DWORD dwLockType) PURE;
    /* slot 11 */ STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                          DWORD dwLockType) PURE;
    /* slot 12 */ STDMETHOD(Stat)(tagSTATSTG* pstatstg, DWORD grfStatFlag) PURE;
    /* slot 13 */ STDMETHOD(Clone)(IStream** ppstm) PURE;
};
typedef IStream* LPSTREAM;

#endif /* __cplusplus */

#endif /* ORX_COM_OBJIDL_H */
