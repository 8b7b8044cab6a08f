// reference.h: docs/reference.md as the control's tables give it.
#pragma once

#include <string>
#include <string_view>

#include "interface/dispatch_table.h"

namespace orxref {

// The template with its markers replaced: @SIGNATURES@ (every member's
// signature in the type library's words), @MEMBERS@ (each member's section),
// @EVENTS@ (each event's section), @PAGE_RESULTS@ (the panel result codes by
// page). Empty when a marker is missing.
std::string ReferenceText(std::string_view templateText);

// A member's or event's signature as the type library declares it, e.g.
// "short LotsttRequestCall(BSTR* buf, BSTR* lot, long dt, long hwnd)".
std::string MemberSignature(const MemberDesc& member);
std::string EventSignature(const EventDesc& event);

}  // namespace orxref
