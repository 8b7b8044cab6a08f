// control_host.cpp: creating, placing, calling and taking down the control;
// the event sink; the argument builders and the result text.
#include "host/control_host.h"

#include <olectl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

#include "idle_timer.h"
#include "site.h"

namespace orxhost {

// ---------------------------------------------------------------------------
// Argument builders
// ---------------------------------------------------------------------------
namespace {
// VariantInit sets the type to VT_EMPTY and leaves the value union alone, so a builder must write
// both the type and the member that goes with it.
VARIANTARG Empty() {
    VARIANTARG v;
    VariantInit(&v);
    return v;
}
}  // namespace

VARIANTARG I2(short value) {
    VARIANTARG v = Empty();
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}
VARIANTARG I4(std::int32_t value) {
    VARIANTARG v = Empty();
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
VARIANTARG BstrRef(BSTR* text) {
    VARIANTARG v = Empty();
    v.vt = VT_BSTR | VT_BYREF;
    v.pbstrVal = text;
    return v;
}
VARIANTARG I2Ref(short* first) {
    VARIANTARG v = Empty();
    v.vt = VT_I2 | VT_BYREF;
    v.piVal = first;
    return v;
}
// The cast is allowed only because LONG and std::int32_t have the same size, which the assertion
// holds the build to on both platforms.
VARIANTARG I4Ref(std::int32_t* first) {
    static_assert(sizeof(LONG) == sizeof(std::int32_t));
    VARIANTARG v = Empty();
    v.vt = VT_I4 | VT_BYREF;
    v.plVal = reinterpret_cast<LONG*>(first);
    return v;
}
// The element type is read from the array itself: an array of shorts gives VT_ARRAY | VT_I2
// (0x2002). With a null array, or one whose type cannot be read, `element` stays VT_EMPTY and the
// argument is typed as bare VT_ARRAY.
VARIANTARG Array(SAFEARRAY* array) {
    VARIANTARG v = Empty();
    VARTYPE element = VT_EMPTY;
    if (array != nullptr) static_cast<void>(SafeArrayGetVartype(array, &element));
    v.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    v.parray = array;
    return v;
}
VARIANTARG ArrayRef(SAFEARRAY** array) {
    VARIANTARG v = Empty();
    VARTYPE element = VT_EMPTY;
    // Both levels are checked, since the caller's variable may exist while it holds no array yet.
    // An array of longs gives VT_BYREF | VT_ARRAY | VT_I4 (0x6003).
    if (array != nullptr && *array != nullptr)
        static_cast<void>(SafeArrayGetVartype(*array, &element));
    v.vt = static_cast<VARTYPE>(VT_BYREF | VT_ARRAY | element);
    v.pparray = array;
    return v;
}

Bstr::Bstr(std::string_view text) {
    std::vector<OLECHAR> wide;
    wide.reserve(text.size());
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
    // character 0x00E9, not 0xFFE9.
    for (const char c : text) wide.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(c)));
    // The length is passed explicitly, so a NUL inside the text is kept, and an empty text still
    // gives an allocated BSTR of length 0 rather than a null one.
    bstr_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}
Bstr::~Bstr() {
    // Frees whatever bstr_ points to by now, which may be another string if a member replaced it
    // through Ref(). Null is accepted.
    SysFreeString(bstr_);
}
std::string Bstr::Text() const {
    std::string out;
    if (bstr_ == nullptr) return out;
    const UINT n = SysStringLen(bstr_);
    // Stopping at the first NUL matters for a work area: a member that writes a shorter text in
    // place leaves the BSTR's allocated length as it was.
    for (UINT i = 0; i < n && bstr_[i] != 0; ++i) out.push_back(static_cast<char>(bstr_[i] & 0xFF));
    return out;
}

// ---------------------------------------------------------------------------
// The event sink: the IDispatch the control's connection point calls.
// ---------------------------------------------------------------------------
class EventSink final : public IDispatch {
  public:
    // The count starts at 1 for the host's own reference, which ControlHost::Release gives back.
    // The control's references come on top of it.
    EventSink(ControlHost* host, const IID& events) : host_(host), events_(events) {}
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    // The host is going away: later events are answered and dropped.
    void Detach() { host_ = nullptr; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // The event interface is answered with the plain IDispatch pointer, because its events
        // arrive through IDispatch::Invoke and it has no vtable entries of its own.
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != events_) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // Kept in a local because the object may be deleted below. Typical run: 1 for the host, 2
        // once advised, back to 1 when the control lets go (the host is told), 0 when the host
        // releases it.
        const ULONG left = --refs_;
        // Only the host's own reference left: the control dropped its
        // connection (unadvised, or went away).
        if (left == 1 && host_ != nullptr) host_->ConnectionDropped();
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo != nullptr) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override {
        // Events return nothing, so a result the caller passed is left as VT_EMPTY.
        if (result != nullptr) VariantInit(result);
        if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;  // events are methods
        // After Detach the event counts as handled, so a control that fires during its own
        // teardown sees no error.
        if (host_ == nullptr) return S_OK;
        return host_->Deliver(id, params);
    }

  private:
    ~EventSink() = default;

    std::atomic<ULONG> refs_{1};
    ControlHost* host_;
    IID events_;
};

// ---------------------------------------------------------------------------
// The host
// ---------------------------------------------------------------------------
namespace {
// Looked up by name in the interface table at compile time, so Invoke can recognise the link call
// by a plain comparison of ids.
constexpr DISPID kDtmgrInitCall = DispidOf("DtmgrInitCall");
constexpr DISPID kHandle = DispidOf("Handle");
}  // namespace

ControlHost::ControlHost() = default;

ControlHost::~ControlHost() {
    callDepth_ = 0;  // a host destroyed in its own call leaves nothing behind
    static_cast<void>(Destroy());
}

// Replacing the handler from inside an event is possible because Deliver runs a copy of it.
void ControlHost::OnEvent(EventHandler handler) {
    handler_ = std::move(handler);
}

HRESULT ControlHost::Create(const OLECHAR* progId, const Placement& at) {
    // Refused before createResult_ is touched, so CreateResult() still describes the control that
    // is already hosted.
    if (object_ != nullptr) return E_UNEXPECTED;
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) {
        createResult_ = hr;
        return hr;
    }
    return Create(clsid, at);
}

HRESULT ControlHost::Create(REFCLSID clsid, const Placement& at) {
    if (object_ != nullptr) return E_UNEXPECTED;
    // Recorded before the control exists: Deliver compares against it, and events can already
    // arrive while Place activates the control.
    thread_ = GetCurrentThreadId();
    IUnknown* object = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&object));
    if (FAILED(hr)) {
        createResult_ = hr;
        return hr;
    }
    // object_ takes over the reference CoCreateInstance gave; from here on Release() is what gives
    // it back.
    object_ = object;
    IOleObject* ole = nullptr;
    hr = object_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    if (SUCCEEDED(hr)) hr = Place(ole, at);
    if (ole != nullptr) ole->Release();
    // Place can stop at any step and does not clean up after itself. Release() tests each pointer,
    // so it undoes just as much as was set up.
    if (FAILED(hr)) static_cast<void>(Release());
    createResult_ = hr;
    return hr;
}

// Sites (with a parent), initialises, advises and activates in place, in
// the order a container does: the client site before or after InitNew as
// the control's OLEMISC asks, the sink before activation (so events fired
// while the control activates arrive), the verb last.
HRESULT ControlHost::Place(IOleObject* ole, const Placement& at) {
    // This reference is kept in dispatch_ for the life of the hosted control, and Created()
    // reports on it.
    HRESULT hr = object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
    if (FAILED(hr)) return hr;

    if (at.parent != nullptr)
        site_ = new ControlSite(at.parent, at.place, at.hostName, at.userMode);
    // Stays 0 when the control does not report its status, which selects the default order:
    // InitNew first, then the client site.
    DWORD misc = 0;
    static_cast<void>(ole->GetMiscStatus(DVASPECT_CONTENT, &misc));
    const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (site_ != nullptr && siteFirst) {
        hr = ole->SetClientSite(site_);
        if (FAILED(hr)) return hr;
    }
    IPersistStreamInit* persist = nullptr;
    // The interface is optional: a control without it is used as created. If it is there, a
    // failing InitNew ends the creation.
    if (SUCCEEDED(
            object_->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
        hr = persist->InitNew();
        persist->Release();
        if (FAILED(hr)) return hr;
    }
    if (site_ != nullptr && !siteFirst) {
        hr = ole->SetClientSite(site_);
        if (FAILED(hr)) return hr;
    }
    if (site_ != nullptr) static_cast<void>(ole->SetHostNames(at.hostName, nullptr));

    hr = Advise();
    if (FAILED(hr)) return hr;

    // Headless: no site and no parent; the control makes a hidden window of
    // its own. Placed: in the parent, at its place.
    const RECT* place = site_ != nullptr ? &at.place : nullptr;
    // Headless, the site, the parent and the rectangle are all null here; placed, all three are
    // given.
    hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, at.parent, place);
    if (FAILED(hr)) return hr;
    IOleWindow* window = nullptr;
    // A missing window does not fail the creation: window_ just stays nullptr. StartLink asks the
    // control for its Handle itself and does not depend on this value.
    if (SUCCEEDED(object_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
        static_cast<void>(window->GetWindow(&window_));
        window->Release();
    }
    return S_OK;
}

// The events: the interface the class information names as the default
// source, through the control's connection point for it.
HRESULT ControlHost::Advise() {
    IProvideClassInfo2* info = nullptr;
    HRESULT hr = object_->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info));
    if (FAILED(hr)) return hr;
    hr = info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &eventsIid_);
    info->Release();
    if (FAILED(hr)) return hr;
    IConnectionPointContainer* points = nullptr;
    hr = object_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
    if (FAILED(hr)) return hr;
    hr = points->FindConnectionPoint(eventsIid_, &point_);
    points->Release();
    if (FAILED(hr)) return hr;
    // Stored in sink_ before advising, so that Release() finds and frees the sink even when the
    // control refuses it. cookie_ is then still 0 and no Unadvise is tried.
    sink_ = new EventSink(this, eventsIid_);
    return point_->Advise(sink_, &cookie_);
}

// Attached, the host's pointers to the control hold no reference: each is
// taken and given back at once, and the connection point's with it.
HRESULT ControlHost::Attach(IUnknown* object) {
    if (object_ != nullptr) return E_UNEXPECTED;
    if (object == nullptr) return E_POINTER;
    thread_ = GetCurrentThreadId();
    object_ = object;
    // Set before anything can fail: Release() reads it to know that the pointers are borrowed, and
    // without it the failure path would close the caller's control and release references the host
    // does not hold.
    attached_ = true;
    HRESULT hr = object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
    if (SUCCEEDED(hr)) {
        // Balances the QueryInterface at once. The pointer stays usable because the caller keeps
        // the control alive, and holding a reference here would keep the control from going away
        // when its owner releases it.
        dispatch_->Release();
        hr = Advise();
    }
    // Done whether or not advising worked, since FindConnectionPoint may have succeeded before a
    // later step failed.
    if (point_ != nullptr) point_->Release();
    if (SUCCEEDED(hr)) {
        IOleWindow* window = nullptr;
        if (SUCCEEDED(object_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
            static_cast<void>(window->GetWindow(&window_));
            window->Release();
        }
    }
    if (FAILED(hr)) static_cast<void>(Release());
    createResult_ = hr;
    return hr;
}

// Called from EventSink::Release when only the host's reference is left. The borrowed pointers are
// forgotten without a Release or Unadvise, as what they point to may be on its way out; sink_
// stays, because the host still owes it a release.
void ControlHost::ConnectionDropped() {
    if (!attached_) return;  // a hosted control cannot go before the host lets it
    point_ = nullptr;
    cookie_ = 0;
    dispatch_ = nullptr;
    object_ = nullptr;
    window_ = nullptr;
}

// False for an attached control as well: only Place makes a site.
bool ControlHost::SiteActive() const {
    return site_ != nullptr && site_->Active();
}
bool ControlHost::SiteShown() const {
    return site_ != nullptr && site_->Shown();
}

HRESULT ControlHost::Destroy() {
    if (callDepth_ > 0) {
        destroyPending_ = true;
        return S_FALSE;
    }
    // Cleared before the link is stopped. StopLink goes through Invoke, which calls Destroy again
    // on returning to depth 0 if the mark is still set.
    destroyPending_ = false;
    // sink_ is tested too, because an attached control that went first has cleared object_ but
    // left the sink to be released here.
    if (object_ == nullptr && sink_ == nullptr) return S_OK;
    // The link is stopped while the control can still be called and the sink is still advised, so
    // events fired by the stop are delivered.
    const HRESULT stopped = linked_ ? StopLink() : S_OK;
    const HRESULT released = Release();
    return FAILED(stopped) ? stopped : released;
}

HRESULT ControlHost::Release() {
    HRESULT hr = S_OK;
    // Keeps the first failure and lets the later steps run, so a refused Unadvise does not prevent
    // closing the control.
    const auto keep = [&hr](HRESULT step) {
        if (SUCCEEDED(hr) && FAILED(step)) hr = step;
    };
    linked_ = false;
    // Must come before Unadvise: the control's release of the sink would otherwise call
    // ConnectionDropped, which for an attached control clears the host's pointers in the middle of
    // this teardown.
    if (sink_ != nullptr) sink_->Detach();
    if (point_ != nullptr) {
        // Moved to locals and cleared first, so code that runs during Unadvise and gets back here
        // does not unadvise or release the point a second time.
        IConnectionPoint* point = point_;
        const DWORD cookie = cookie_;
        point_ = nullptr;
        cookie_ = 0;
        if (cookie != 0) keep(point->Unadvise(cookie));
        if (!attached_) point->Release();
    }
    if (object_ != nullptr && !attached_) {
        IOleObject* ole = nullptr;
        if (SUCCEEDED(object_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)))) {
            // Closed before its site is taken away, so the control can still reach the site while
            // it deactivates.
            keep(ole->Close(OLECLOSE_NOSAVE));
            if (site_ != nullptr) static_cast<void>(ole->SetClientSite(nullptr));
            ole->Release();
        }
    }
    if (dispatch_ != nullptr && !attached_) dispatch_->Release();
    dispatch_ = nullptr;
    if (object_ != nullptr && !attached_) object_->Release();
    object_ = nullptr;
    // The site goes after the host's references to the control, and the sink after that, so both
    // are still there for calls the control makes while it is released.
    if (site_ != nullptr) site_->Release();
    site_ = nullptr;
    if (sink_ != nullptr) sink_->Release();
    sink_ = nullptr;
    window_ = nullptr;
    // Cleared last, since the steps above test it to tell owned pointers from borrowed ones.
    attached_ = false;
    return hr;
}

HRESULT ControlHost::Invoke(DISPID id, WORD flags, std::span<const VARIANTARG> args,
                            VARIANT* result) {
    if (dispatch_ == nullptr) return OLE_E_NOTRUNNING;
    // Reversed, as IDispatch takes them; the control's members take at most
    // kMaxParams, anything longer goes to the heap.
    std::array<VARIANTARG, kMaxParams> few;
    std::vector<VARIANTARG> many;
    VARIANTARG* reversed = few.data();
    if (args.size() > few.size()) {
        many.resize(args.size());
        reversed = many.data();
    }
    // Arguments a, b, c are stored as c, b, a. The copies are shallow: a by-reference argument
    // still points at the caller's storage, and nothing is freed here.
    std::copy(args.rbegin(), args.rend(), reversed);
    // IDispatch wants the new value of a property put as a named argument with this id, so Put
    // sends cArgs 1 and cNamedArgs 1. Other calls send no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params{args.empty() ? nullptr : reversed, put ? &named : nullptr,
                      static_cast<UINT>(args.size()), put ? 1u : 0u};
    EXCEPINFO excep{};
    UINT argErr = 0;
    // The control stays alive even if a handler run during the call takes
    // the host down; the thread's idle hook is served during the wait.
    IDispatch* dispatch = dispatch_;
    dispatch->AddRef();
    // While this is above 0, Destroy only marks the host, so a handler run during the call cannot
    // take the members away under it.
    ++callDepth_;
    HRESULT hr;
    {
        // The block ends the timer's life with the call itself, before a pending Destroy can run
        // below.
        const IdleTimer idle;
        hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep,
                              &argErr);
    }
    --callDepth_;
    dispatch->Release();
    // The strings of an EXCEPINFO belong to the caller. They are null unless the member filled
    // them in, and SysFreeString accepts null.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // The link's state is followed here rather than in StartLink and StopLink, so a DtmgrInitCall
    // made directly by id or by name counts too. A failed call leaves linked_ as it was.
    if (SUCCEEDED(hr) && id == kDtmgrInitCall && (flags & DISPATCH_METHOD) != 0 && !args.empty()) {
        VARIANT window;
        VariantInit(&window);
        if (SUCCEEDED(VariantChangeType(&window, const_cast<VARIANTARG*>(&args[0]), 0, VT_I4)))
            linked_ = window.lVal != 0;
    }
    // Only the outermost call acts on the mark. If a handler at depth 2 asks for Destroy, the
    // inner return (depth 1) passes it by and the outer one (depth 0) carries it out; the caller
    // still gets the member's own result.
    if (callDepth_ == 0 && destroyPending_) static_cast<void>(Destroy());
    return hr;
}

HRESULT ControlHost::Call(DISPID id, std::span<const VARIANTARG> args, std::int32_t* result) {
    const MemberDesc* member = FindMember(id);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    const WORD flags =
        member->kind == MemberKind::Property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    VARIANT out;
    VariantInit(&out);
    HRESULT hr = Invoke(id, flags, args, &out);
    if (SUCCEEDED(hr) && result != nullptr && member->result != ResultType::None) {
        VARIANT converted;
        VariantInit(&converted);
        // A value that does not convert to a long turns a successful call into a failure, and
        // *result keeps its old value.
        hr = VariantChangeType(&converted, &out, 0, VT_I4);
        if (SUCCEEDED(hr)) *result = converted.lVal;
    }
    // Needed even when the caller wants no result, because the member may have returned something
    // that owns memory, such as a string.
    VariantClear(&out);
    return hr;
}

HRESULT ControlHost::Call(DISPID id, std::initializer_list<VARIANTARG> args, std::int32_t* result) {
    // The span only borrows the list's elements, which live until the caller's full expression
    // ends and so outlast the call.
    return Call(id, std::span<const VARIANTARG>(args.begin(), args.size()), result);
}

namespace {
// The members named by the thread's recent calls, by where their name's text
// lies (a call site's literal stays put): most calls by name find theirs in
// one look instead of a walk over the table. An entry counts only while its
// text still spells the member's name exactly.
struct NameCache {
    struct Entry {
        const char* text = nullptr;
        const MemberDesc* member = nullptr;
    };
    std::array<Entry, 16> entries{};

    const MemberDesc* Find(std::string_view name) {
        // The slot comes from the text's address: 0x1000 gives 512 % 16 = 0, 0x1008 gives 1, and
        // 0x1080 gives 528 % 16 = 0 again. Names that share a slot replace each other, which costs
        // a table search but never gives a wrong member.
        Entry& e = entries[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % entries.size()];
        // The address alone proves nothing, as a buffer can be refilled with another name, so the
        // text is compared as well. The comparison is exact: a name in another letter case is
        // searched for in the table each time.
        if (e.text == name.data() && e.member != nullptr &&
            std::string_view(e.member->name) == name)
            return e.member;
        const MemberDesc* member = FindMemberByName(name);
        // Unknown names are not remembered, and the slot keeps its earlier entry.
        if (member != nullptr) e = {name.data(), member};
        return member;
    }
};
// One cache per thread, so it needs no lock.
thread_local NameCache t_names;
}  // namespace

HRESULT ControlHost::Call(std::string_view member, std::span<const VARIANTARG> args,
                          std::int32_t* result) {
    const MemberDesc* m = t_names.Find(member);
    if (m == nullptr) return DISP_E_UNKNOWNNAME;
    return Call(m->dispid, args, result);
}

HRESULT ControlHost::Call(std::string_view member, std::initializer_list<VARIANTARG> args,
                          std::int32_t* result) {
    return Call(member, std::span<const VARIANTARG>(args.begin(), args.size()), result);
}

HRESULT ControlHost::Put(DISPID id, const VARIANTARG& value) {
    return Invoke(id, DISPATCH_PROPERTYPUT, std::span<const VARIANTARG>(&value, 1), nullptr);
}

HRESULT ControlHost::StartLink() {
    std::int32_t handle = 0;
    const HRESULT hr = Call(kHandle, {}, &handle);
    if (FAILED(hr)) return hr;
    // Passing 0 on to DtmgrInitCall would be a request to stop the link, so a control without a
    // window is refused here.
    if (handle == 0) return E_HANDLE;
    return Call(kDtmgrInitCall, {I4(handle)});
}

HRESULT ControlHost::StopLink() {
    if (!linked_) return S_OK;
    // On success Invoke sees the 0 and clears linked_; there is nothing to reset here.
    return Call(kDtmgrInitCall, {I4(0)});
}

HRESULT ControlHost::Deliver(DISPID id, const DISPPARAMS* params) {
    // The control fires on the thread its window lives on, ours; an event
    // from elsewhere would race the host's handlers and is refused.
    if (GetCurrentThreadId() != thread_) return E_UNEXPECTED;
    const EventDesc* desc = FindEvent(id);
    if (desc == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr) return E_POINTER;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    // From here on cArgs equals the declared count, so desc->params[i] exists for each argument
    // the loop reads.
    if (params->cArgs != desc->paramCount || (params->cArgs > 0 && params->rgvarg == nullptr))
        return DISP_E_BADPARAMCOUNT;
    std::array<std::int32_t, kMaxParams> values{};
    std::array<VARTYPE, kMaxParams> types{};
    for (UINT i = 0; i < params->cArgs; ++i) {  // rgvarg holds them last one first
        // With three arguments, i = 0 reads rgvarg[2], the first one declared.
        const VARIANTARG& arg = params->rgvarg[params->cArgs - 1 - i];
        // Each as its declared type: a value out of a short's range drops
        // the event rather than show a wrapped number.
        const bool isShort = desc->params[i].type == ArgType::Short;
        VARIANT converted;
        VariantInit(&converted);
        // VariantChangeType checks the range: 70000 for a parameter declared short fails with an
        // overflow error and is returned to the control, with the handler not run.
        const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANTARG*>(&arg), 0,
                                             isShort ? VT_I2 : VT_I4);
        if (FAILED(hr)) return hr;
        values[i] = isShort ? converted.iVal : converted.lVal;
        // The type as it was fired, not the converted one, so a handler can see a long sent where
        // a short is declared.
        types[i] = arg.vt;
    }
    // Tested only after the arguments are checked, so a malformed event gets its error even when
    // nobody listens.
    if (!handler_) return S_OK;
    const Event event{id, desc, std::span<const std::int32_t>(values.data(), params->cArgs),
                      std::span<const VARTYPE>(types.data(), params->cArgs)};
    // A copy: the handler may replace itself.
    const EventHandler handler = handler_;
    handler(event);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Result text
// ---------------------------------------------------------------------------
namespace {
struct HresultName {
    HRESULT hr;
    const char* name;  // nullptr ends the table
    const char* meaning;
};

// The codes a failed call of the control or of the component layer gives.
constexpr HresultName kHresultNames[] = {
    {E_NOTIMPL, "E_NOTIMPL", "the control does not provide this member yet"},
    {E_NOINTERFACE, "E_NOINTERFACE", "the object lacks the interface"},
    {E_POINTER, "E_POINTER", "a required pointer was null"},
    {E_FAIL, "E_FAIL", "unspecified failure"},
    {E_UNEXPECTED, "E_UNEXPECTED", "unexpected failure"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "an argument is invalid"},
    {E_HANDLE, "E_HANDLE", "the control has no window"},
    {OLE_E_NOTRUNNING, "OLE_E_NOTRUNNING", "the control is not created"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", "the control has no member with this id"},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME", "the control has no member of this name"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "an argument has the wrong type"},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT", "wrong number of arguments"},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE", "an argument has an unsupported type"},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", "the member raised an error"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "the class is not registered"},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", "the ProgID is not registered"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", "the registered module file cannot be loaded"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", "the registered module has no class factory"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "the component layer is not initialised"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", "the module does not serve the class"},
    {0, nullptr, nullptr},
};
}  // namespace

std::string HresultText(HRESULT hr) {
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "0x%08lX", static_cast<unsigned long>(hr));
    // The end is found by the null name, not by the code, so S_OK (0) does not match the last row
    // and comes out as the bare code.
    for (const HresultName* n = kHresultNames; n->name != nullptr; ++n) {
        if (n->hr == hr) return std::string(n->name) + " (" + code.data() + "): " + n->meaning;
    }
    return code.data();
}

}  // namespace orxhost
