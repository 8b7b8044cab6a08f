// The checks of the conformance client that need the real platform: the
// registered type library and the system's ATL host window.
#include "conformance.h"

#include <cstdio>
#include <string>

#include "interface/dispatch_table.h"

namespace conformance {
namespace {

// Compares the registered type library with the program's own dispatch and event tables, then has
// ATL host the control in a window. CheckTypeLibrary loads the library and hands it to
// CheckDispatch and CheckEvents, which walk its descriptions by index and look up the table entry
// for each dispatch id. The TypeOf overloads and Described bring both sides to a VARTYPE, so that
// types can be compared with ==. A walk goes on after a difference but keeps only the first one
// for the Report. CheckAtlHost uses none of this and needs only a parent window from its caller.
constexpr GUID kLibId = OrxGuid("{8958A1E0-CE80-11D1-90F7-0000E20D9C03}");
constexpr IID kDOrx = OrxGuid("{8958A1E1-CE80-11D1-90F7-0000E20D9C03}");
constexpr IID kDOrxEvents = OrxGuid("{8958A1E2-CE80-11D1-90F7-0000E20D9C03}");
constexpr CLSID kOrxCtrl = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");

// BufRef and TextRef are both a BSTR by reference, so the type check cannot tell one from the
// other.
VARTYPE TypeOf(ArgType type) {
    switch (type) {
        case ArgType::Short:
            return VT_I2;
        case ArgType::Long:
            return VT_I4;
        case ArgType::ShortRef:
            return VT_BYREF | VT_I2;
        case ArgType::LongRef:
            return VT_BYREF | VT_I4;
        case ArgType::BufRef:
        case ArgType::TextRef:
            return VT_BYREF | VT_BSTR;
    }
    // Reached only by a value that no case names. VT_EMPTY is no parameter type in a type library,
    // so the comparison then fails.
    return VT_EMPTY;
}

// A function without a result is described as VT_VOID. ShortAsLong is compared as VT_I4, the type
// the caller sees.
VARTYPE TypeOf(ResultType type) {
    switch (type) {
        case ResultType::None:
            return VT_VOID;
        case ResultType::Short:
            return VT_I2;
        case ResultType::Long:
        case ResultType::ShortAsLong:
            return VT_I4;
    }
    return VT_EMPTY;
}

// The type of a parameter or result as the type library describes it, in
// VARIANT terms (a pointer to T is VT_BYREF | T).
VARTYPE Described(const TYPEDESC& t) {
    // A long* comes as VT_PTR pointing to VT_I4 and gives 0x4000 | 3 = 0x4003, the value TypeOf
    // has for LongRef. One level is unwrapped, so a pointer to a pointer matches nothing in
    // TypeOf.
    if (t.vt == VT_PTR && t.lptdesc != nullptr) return VT_BYREF | t.lptdesc->vt;
    return t.vt;
}

// Keeps the low byte of each UTF-16 unit, which is enough for ASCII identifiers. A null BSTR gives
// an empty string.
std::string Narrow(BSTR text) {
    std::string out;
    for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i)
        out.push_back(static_cast<char>(text[i]));
    return out;
}

// With room for one name GetNames gives the member's own, which comes before its parameters'
// names. The BSTR belongs to the caller, so the text is copied before it is freed. An id without a
// name gives an empty string.
std::string NameOf(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr;
    UINT got = 0;
    if (FAILED(info->GetNames(id, &name, 1, &got)) || got == 0) return {};
    const std::string text = Narrow(name);
    SysFreeString(name);
    return text;
}

// Compares one function of the library with the table's member or event:
// empty when they agree, else what differs.
template <class Desc>
std::string Compare(ITypeInfo* info, const FUNCDESC& f, const Desc& want, VARTYPE result) {
    if (NameOf(info, f.memid) != want.name) return "name " + NameOf(info, f.memid);
    if (f.cParams != want.paramCount) return "parameter count";
    if (Described(f.elemdescFunc.tdesc) != result) return "result type";
    // Slot 0 takes the member's own name, so parameter k is at names[k + 1].
    BSTR names[kMaxParams + 1] = {};
    UINT got = 0;
    (void)info->GetNames(f.memid, names, kMaxParams + 1, &got);
    std::string why;
    // A parameter the library leaves unnamed makes got too small and counts as a difference: with
    // two parameters and got == 2, k = 1 gives 2 >= 2.
    for (SHORT k = 0; k < f.cParams && why.empty(); ++k) {
        if (Described(f.lprgelemdescParam[k].tdesc) != TypeOf(want.params[k].type))
            why = std::string("type of ") + want.params[k].name;
        else if (static_cast<UINT>(k + 1) >= got || Narrow(names[k + 1]) != want.params[k].name)
            why = std::string("name of parameter ") + std::to_string(k);
    }
    for (UINT i = 0; i < got; ++i) SysFreeString(names[i]);
    return why;
}

// Functions must be methods in the table and variables must be properties; an id of the wrong kind
// is a difference even when its name agrees.
void CheckDispatch(Report& report, ITypeLib* lib) {
    ITypeInfo* info = nullptr;
    if (!report.Check(SUCCEEDED(lib->GetTypeInfoOfGuid(kDOrx, &info)), "type library: _DOrx"))
        return;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) {
        info->Release();
        return;
    }
    std::size_t methods = 0, properties = 0;
    std::string wrong;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        // A description that cannot be read is not counted, which shows in the total below.
        if (FAILED(info->GetFuncDesc(i, &f))) continue;
        const MemberDesc* m = FindMember(f->memid);
        std::string why = m == nullptr ? "not in the table" : "";
        if (m != nullptr && m->kind != MemberKind::Method) why = "a property in the table";
        // why is still empty only when m was found and is a method, so m can be dereferenced here.
        if (why.empty()) why = Compare(info, *f, *m, TypeOf(m->result));
        if (!why.empty() && wrong.empty())
            wrong = "dispid " + std::to_string(f->memid) + ": " + why;
        ++methods;
        info->ReleaseFuncDesc(f);
    }
    for (UINT i = 0; i < attr->cVars; ++i) {
        VARDESC* v = nullptr;
        if (FAILED(info->GetVarDesc(i, &v))) continue;
        const MemberDesc* m = FindMember(v->memid);
        const bool ok = m != nullptr && m->kind == MemberKind::Property &&
                        NameOf(info, v->memid) == m->name &&
                        Described(v->elemdescVar.tdesc) == TypeOf(m->result);
        if (!ok && wrong.empty()) wrong = "property " + std::to_string(v->memid);
        ++properties;
        info->ReleaseVarDesc(v);
    }
    // The loops find what the library has and the table lacks; the total finds what the table has
    // and the library lacks.
    report.Check(wrong.empty() && methods + properties == kDispatchCount,
                 "type library: every _DOrx dispatch id and type",
                 wrong.empty() ? std::to_string(methods) + " methods, " +
                                     std::to_string(properties) + " properties"
                               : wrong);
    // The attributes go back through the ITypeInfo that gave them, so this comes before its
    // Release.
    info->ReleaseTypeAttr(attr);
    info->Release();
}

void CheckEvents(Report& report, ITypeLib* lib) {
    ITypeInfo* info = nullptr;
    if (!report.Check(SUCCEEDED(lib->GetTypeInfoOfGuid(kDOrxEvents, &info)),
                      "type library: _DOrxEvents"))
        return;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) {
        info->Release();
        return;
    }
    std::string wrong;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        if (FAILED(info->GetFuncDesc(i, &f))) continue;
        // Event ids start at 1 and index kEventTable from 0. Without the lower bound, id 0 would
        // pass the upper one and wrap around to a huge index.
        const bool known = f->memid >= 1 && static_cast<std::size_t>(f->memid) <= kEventCount;
        const std::string why =
            known ? Compare(info, *f, kEventTable[static_cast<std::size_t>(f->memid - 1)], VT_VOID)
                  : "not an event";
        if (!why.empty() && wrong.empty())
            wrong = "dispid " + std::to_string(f->memid) + ": " + why;
        info->ReleaseFuncDesc(f);
    }
    report.Check(wrong.empty() && attr->cFuncs == kEventCount,
                 "type library: every _DOrxEvents dispatch id and type", wrong);
    info->ReleaseTypeAttr(attr);
    info->Release();
}

}  // namespace

void CheckTypeLibrary(Report& report, IDispatch* control) {
    ITypeLib* lib = nullptr;
    const HRESULT hr = LoadRegTypeLib(kLibId, 1, 0, LOCALE_NEUTRAL, &lib);
    if (!report.Check(SUCCEEDED(hr), "LoadRegTypeLib ORXLib 1.0")) return;
    CheckDispatch(report, lib);
    CheckEvents(report, lib);
    ITypeInfo* coclass = nullptr;
    BSTR name = nullptr;
    // The chain stops at the first failure. coclass and name start as null, so the cleanup below
    // works wherever it stopped.
    const bool named =
        SUCCEEDED(lib->GetTypeInfoOfGuid(kOrxCtrl, &coclass)) &&
        SUCCEEDED(coclass->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) &&
        Narrow(name) == "Orx";
    report.Check(named, "type library: coclass Orx");
    SysFreeString(name);
    if (coclass != nullptr) coclass->Release();
    lib->Release();

    UINT count = 0;
    ITypeInfo* served = nullptr;
    TYPEATTR* attr = nullptr;
    // Here the control itself is asked, not the registry. attr can be set only after served, which
    // is why the cleanup may use served when attr is not null.
    const bool ok = SUCCEEDED(control->GetTypeInfoCount(&count)) && count == 1 &&
                    SUCCEEDED(control->GetTypeInfo(0, LOCALE_NEUTRAL, &served)) &&
                    SUCCEEDED(served->GetTypeAttr(&attr)) && attr->guid == kDOrx;
    if (attr != nullptr) served->ReleaseTypeAttr(attr);
    if (served != nullptr) served->Release();
    report.Check(ok, "GetTypeInfoCount 1, GetTypeInfo gives _DOrx");
}

void CheckAtlHost(Report& report, HWND parent) {
    using InitFn = BOOL(WINAPI*)();
    using GetControlFn = HRESULT(WINAPI*)(HWND, IUnknown**);
    const HMODULE atl = LoadLibraryA("atl.dll");
    if (!report.Check(atl != nullptr, "the system's ATL (atl.dll) loads")) return;
    const auto init =
        reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
    const auto getControl = reinterpret_cast<GetControlFn>(
        reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxGetControl")));
    // atl.dll stays loaded: the window class it registered lives in it.
    if (!report.Check(init != nullptr && getControl != nullptr && init(),
                      "AtlAxWinInit registers AtlAxWin"))
        return;
    // AtlAxWin takes its window text as the name of the control to create, so the control is made
    // during this call.
    const HWND host = CreateWindowExA(0, "AtlAxWin", "ORX.OrxCtrl.1", WS_CHILD | WS_VISIBLE, 40, 10,
                                      25, 25, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    IUnknown* hosted = nullptr;
    // Without a host window E_FAIL takes the place of the call's result, and the detail text
    // prints it as a signed decimal, -2147467259.
    const HRESULT hr = host != nullptr ? getControl(host, &hosted) : E_FAIL;
    if (report.Check(host != nullptr && SUCCEEDED(hr) && hosted != nullptr,
                     "AtlAxWin hosts ORX.OrxCtrl.1", "AtlAxGetControl " + std::to_string(hr))) {
        IOleInPlaceObject* inPlace = nullptr;
        HWND window = nullptr;
        if (SUCCEEDED(hosted->QueryInterface(IID_IOleInPlaceObject,
                                             reinterpret_cast<void**>(&inPlace)))) {
            (void)inPlace->GetWindow(&window);
            inPlace->Release();
        }
        // window stays null when the interface is not there, so this one check covers that failure
        // too.
        report.Check(window != nullptr && GetParent(window) == host,
                     "AtlAxWin activated it in place (its window is a child of the host)");
        hosted->Release();
    }
    if (host != nullptr) DestroyWindow(host);
}

}  // namespace conformance
