// routes.h: the routine behind each automation method of _DOrx.
//
// Invoke checks and converts the arguments with the dispatch table, then calls
// the member's route with them in declared order. A route calls the routine
// of the area that owns the operation and gives back its result; the result
// is narrowed to the member's declared type by Invoke. A member whose routine
// is not part of the module yet has no route and answers E_NOTIMPL.
#pragma once

#include <ole2.h>

#include <cstddef>
#include <cstdint>
#include <span>

// One converted argument. Which fields hold it follows the parameter's type.
struct ArgValue {
    std::int32_t value = 0;            // Short (already narrowed) or Long by value
    std::int16_t* shortRef = nullptr;  // ShortRef: the caller's first short
    std::int32_t* longRef = nullptr;   // LongRef: the caller's first long
    std::size_t elements = 1;          // ShortRef, LongRef: the element count of an
                                       // array (0 for an empty one, whose pointer may
                                       // then be null); 1 for a by-reference value,
                                       // which a member taking arrays treats as the
                                       // first element of the caller's array
    SAFEARRAY* array = nullptr;        // the array behind shortRef/longRef (for an
                                       // array of VARIANTs, whose converted values
                                       // they point at), locked by Invoke for the
                                       // call; nullptr for a value
    std::uint8_t* bytes = nullptr;     // BufRef, TextRef: the string's first byte;
                                       // nullptr for a null string
    std::size_t capacity = 0;          // BufRef, TextRef: bytes the string owns,
                                       // terminator included (0 for a null string)
    std::int32_t textLength = 0;       // TextRef: length after narrowing
};

struct RouteContext {
    HWND window;  // the control's window (nullptr before activation)
};

// S_OK with *result set (ignored for members without a result), or a COM
// error for a routine that is not available.
using MemberRoute = HRESULT (*)(const RouteContext& context, std::span<const ArgValue> args,
                                std::int32_t& result);

// Installs the areas' message handlers and plugs their page routines in,
// once per process; every later call does nothing. The control calls it when
// its first object is made and before the link first starts.
void RoutesInstallAreas();

// The route of method `dispid`; nullptr when the member has none yet.
MemberRoute FindRoute(std::int32_t dispid);

// The position of the by-reference short or long argument of method
// `dispid` that may also come as a one-dimensional SAFEARRAY of that type
// (VT_ARRAY|VT_I2, VT_ARRAY|VT_I4, or VT_ARRAY|VT_VARIANT converted to that
// type; directly or by reference): the member then writes up to its element
// count. -1 when the member takes no array.
int RouteArrayArgument(std::int32_t dispid);
