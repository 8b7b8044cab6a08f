// IDispatch::Invoke of the ORX control as a hostile host calls it: any
// member id, flags and argument count, named arguments (also for ids the
// member does not have, or without their id array), and arguments of every
// VARIANT type: values, VT_BYREF with storage of exactly the type's size or
// a null pointer, BSTRs of any byte length (odd ones too, empty, null,
// non-ASCII, the same string passed twice), VT_BYREF|VT_VARIANT, interface
// pointers, and SAFEARRAYs by value and by reference, made by the component
// layer or laid out by hand (any dimensions, bounds, element size, element
// type, lock count, null data). GetIDsOfNames gets hostile names.
//
// A member's array argument passed by its first element (a short or long by
// reference, also the value inside a variant by reference) has the room the
// member asks of its caller (kArrayRooms), as a host's array has; every
// other reference points at storage of exactly its type's size.
//
// With the input's link bit set the link is up, and a request's reply wait
// polls the board, whose port reads come from the rest of the input: a
// reply may then write into the caller's strings and arrays.
//
// Checks after every call: the caller's strings keep their length and
// place, every array its descriptor and lock count, every interface its
// reference count; the result variant clears.
//
// DtmgrInitCall (member 3) is left out: it starts the link thread. Its
// argument goes through the same conversion as every other long.
#include "control/control.h"
#include "control/routes.h"
#include "datamgr/report.h"
#include "dialogue/dialogue.h"
#include "dialogue/dialogue_private.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_link.h"
#include "fuzz/support/fuzz_port.h"
#include "notify/notify.h"

#include <oleauto.h>
#include <orxdialog.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxArgs = 8;
constexpr int kMaxDepth = 2;  // VT_BYREF|VT_VARIANT inside another one
constexpr std::size_t kMaxBstrBytes = 600;
constexpr std::size_t kMaxArrayElements = 2048;
constexpr int kPollRounds = 16;  // board polls one input's reply waits may make

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "invoke: %s\n", what);
    std::abort();
}

// ---------------------------------------------------------------------------
// an interface whose references are counted
// ---------------------------------------------------------------------------
class CountedObject final : public IDispatch {
  public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return E_NOTIMPL;
    }
    ULONG refs = 1;
};

// ---------------------------------------------------------------------------
// what one input allocated, and the checks when the call is over
// ---------------------------------------------------------------------------
struct ArrayRecord {
    SAFEARRAY* array;
    bool byLayer;                       // made by SafeArrayCreate
    std::vector<unsigned char> header;  // descriptor and bounds as laid out
    unsigned char* block;               // hand-made: the allocation (prefix included)
    void* data;                         // hand-made: its elements
};

struct Arena {
    std::vector<std::unique_ptr<unsigned char[]>> cells;  // by-reference storage
    std::vector<BSTR*> bstrCells;                         // each holds one BSTR (or null)
    std::vector<std::pair<BSTR, UINT>> bstrs;             // every BSTR made, with its byte length
    std::vector<ArrayRecord> arrays;
    std::vector<std::unique_ptr<CountedObject>> objects;

    void* Cell(std::size_t size) {
        cells.push_back(std::make_unique<unsigned char[]>(size));
        return cells.back().get();
    }

    BSTR MakeBstr(fuzz::Input& in) {
        const std::uint8_t how = in.U8();
        if ((how & 3) == 0) return nullptr;
        std::size_t bytes = 0;
        switch (how >> 6) {
            case 0:
                bytes = in.U8() % 40;
                break;
            case 1:
                bytes = in.U8();
                break;
            default:
                bytes = in.U16() % (kMaxBstrBytes + 1);
                break;
        }
        const auto text = in.Take(bytes);
        std::vector<char> raw(bytes, 0);
        if (!text.empty()) std::memcpy(raw.data(), text.data(), text.size());
        if ((how & 4) != 0)  // wide ASCII, as a host's string mostly is
            for (std::size_t i = 1; i < raw.size(); i += 2) raw[i] = 0;
        const BSTR s = SysAllocStringByteLen(raw.data(), static_cast<UINT>(bytes));
        if (s != nullptr) bstrs.emplace_back(s, SysStringByteLen(s));
        return s;
    }

    BSTR* BstrCell(fuzz::Input& in) {
        const std::uint8_t how = in.U8();
        if ((how & 1) != 0 && !bstrCells.empty())  // the same string passed again
            return bstrCells[how % bstrCells.size()];
        auto* cell = static_cast<BSTR*>(Cell(sizeof(BSTR)));
        *cell = MakeBstr(in);
        bstrCells.push_back(cell);
        return cell;
    }

    CountedObject* Object(fuzz::Input& in) {
        if (in.Bit()) return nullptr;
        objects.push_back(std::make_unique<CountedObject>());
        return objects.back().get();
    }

    SAFEARRAY* MakeArray(fuzz::Input& in);
    bool CheckAndFree();
};

// Element types an array or a by-reference value may name; the last entries
// are not known to the component layer.
constexpr VARTYPE kTypes[] = {
    VT_I2,   VT_I4,      VT_EMPTY,    VT_NULL,    VT_R4,   VT_R8,      VT_CY,
    VT_DATE, VT_BSTR,    VT_DISPATCH, VT_ERROR,   VT_BOOL, VT_VARIANT, VT_UNKNOWN,
    VT_I1,   VT_UI1,     VT_UI2,      VT_UI4,     VT_I8,   VT_UI8,     VT_INT,
    VT_UINT, VT_DECIMAL, VT_VOID,     VT_HRESULT, 15,      0x0FFF,     0x48,
};
constexpr std::size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

// Bytes a by-reference pointer of this type points at.
std::size_t RefSize(VARTYPE base) {
    switch (base) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
        case VT_R4:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_CY:
        case VT_R8:
        case VT_DATE:
            return 8;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(void*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 16;
    }
}

// ---------------------------------------------------------------------------
// the room of an array passed by its first element
// ---------------------------------------------------------------------------
// Bytes from the first element on that a member's array argument (the one
// RouteArrayArgument names) asks of its caller; ends with dispid 0.
struct ArrayRoom {
    DISPID dispid;
    std::size_t bytes;
};
constexpr DISPID kAllprmtSet = 16;
constexpr ArrayRoom kArrayRooms[] = {
    {18, orx::kPageSetValues * sizeof(std::int16_t)},    // PageSetCall's dtp
    {25, orx::kTempdtValuesMax * sizeof(std::int16_t)},  // TempdtRequestCall's dt
    {30, kAbnormalDutCells * sizeof(std::int32_t)},      // AbnormalDutCall's dt
    {kAllprmtSet, orx::kReportSizeMax},                  // AllprmtSetCall's data: a report,
                                                         // or the size query's figure + 4
    {0, 0},
};
// The words of the longest record an import reads (a text: A, B, 16 bytes).
constexpr std::size_t kImportRecordBytes = 6 * sizeof(std::int32_t);

// What the argument at one position is owed.
struct Room {
    std::size_t bytes = 0;  // 0: a scalar; else the array's room from its first element
    bool counted = false;   // its first long counts records an import reads from the rest
};

// The room of `id`'s argument at `position` (-1: not a member's parameter).
Room RoomOf(DISPID id, int position) {
    if (position < 0 || position != RouteArrayArgument(id)) return {};
    for (const ArrayRoom& r : kArrayRooms) {
        if (r.dispid == 0) break;
        if (r.dispid != id) continue;
        if (id != kAllprmtSet) return {r.bytes, false};
        // An export writes its count and records: the size query's figure
        // and 4 bytes; an import reads the records data[0] counts, which
        // the harness keeps to what this room holds.
        std::int32_t figure = 0;
        (void)orx::ParameterBlockSize(orx::LongArray{&figure, 1, true});
        const std::size_t exported = static_cast<std::size_t>(std::max(figure, 0)) + 4;
        return {std::max(r.bytes, exported), true};
    }
    return {};
}

// An import's count kept to the records the room holds.
void KeepCount(void* first, const Room& room) {
    if (!room.counted) return;
    std::int32_t count = 0;
    std::memcpy(&count, first, sizeof count);
    const auto most = static_cast<std::int32_t>((room.bytes - sizeof count) / kImportRecordBytes);
    if (count > most) count %= most + 1;
    std::memcpy(first, &count, sizeof count);
}

SAFEARRAY* Arena::MakeArray(fuzz::Input& in) {
    const std::uint8_t how = in.U8();
    if ((how & 7) == 0) return nullptr;
    const VARTYPE element = kTypes[in.Below(kTypeCount)];
    const UINT dims = in.U8() % 4;
    std::array<SAFEARRAYBOUND, 3> bounds{};
    for (UINT d = 0; d < dims; ++d) {  // dimensions past the first stay small
        bounds[d].cElements = d == 0 ? in.U16() % (kMaxArrayElements + 1) : in.U8() % 4;
        bounds[d].lLbound = static_cast<LONG>(in.U32());
    }

    ArrayRecord record{};
    if ((how & 8) == 0) {
        // Made by the layer, as a host's runtime makes it.
        SAFEARRAY* psa = SafeArrayCreate(element, dims, bounds.data());
        if (psa == nullptr) return nullptr;
        record.array = psa;
        record.byLayer = true;
    } else {
        // Laid out by hand, as a host may lay out a static array: the element
        // size, features, lock count and data pointer are its own.
        constexpr std::size_t kPrefix = 16;  // room for a VARTYPE before the descriptor
        const std::size_t descriptor = offsetof(SAFEARRAY, rgsabound) +
                                       std::max<std::size_t>(dims, 1) * sizeof(SAFEARRAYBOUND);
        record.block = static_cast<unsigned char*>(std::calloc(1, kPrefix + descriptor));
        auto* psa = reinterpret_cast<SAFEARRAY*>(record.block + kPrefix);
        const DWORD vt = element;
        std::memcpy(record.block + kPrefix - sizeof vt, &vt, sizeof vt);
        psa->cDims = static_cast<USHORT>(dims);
        psa->fFeatures = static_cast<USHORT>(
            (in.U16() & ~(FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT)) | FADF_STATIC);
        static constexpr ULONG kSizes[] = {1, 2, 4, 8, 16, 24, 0, 3};
        psa->cbElements = kSizes[in.Below(8)];
        psa->cLocks = in.U8() % 3;
        for (UINT d = 0; d < dims; ++d) psa->rgsabound[dims - 1 - d] = bounds[d];
        std::size_t elements = dims == 0 ? 0 : 1;
        for (UINT d = 0; d < dims; ++d) elements *= bounds[d].cElements;
        const std::size_t bytes = elements * psa->cbElements;
        if ((how & 16) == 0 && bytes > 0) {
            record.data = std::calloc(1, bytes);
            psa->pvData = record.data;
        }
        record.array = psa;
    }
    const std::size_t headerBytes =
        offsetof(SAFEARRAY, rgsabound) +
        std::max<std::size_t>(record.array->cDims, 1) * sizeof(SAFEARRAYBOUND);
    const auto* header = reinterpret_cast<const unsigned char*>(record.array);
    record.header.assign(header, header + headerBytes);
    arrays.push_back(std::move(record));
    return arrays.back().array;
}

// True when every check held; frees everything either way.
bool Arena::CheckAndFree() {
    bool ok = true;
    for (BSTR* cell : bstrCells) {
        const bool known =
            *cell == nullptr || std::any_of(bstrs.begin(), bstrs.end(),
                                            [cell](const auto& b) { return b.first == *cell; });
        if (!known) ok = false;  // the caller's string was replaced
    }
    for (const auto& [s, bytes] : bstrs) {
        if (SysStringByteLen(s) != bytes) ok = false;
        SysFreeString(s);
    }
    for (ArrayRecord& r : arrays) {
        if (std::memcmp(r.array, r.header.data(), r.header.size()) != 0) ok = false;
        if (r.byLayer) {
            if (FAILED(SafeArrayDestroy(r.array))) ok = false;
        } else {
            std::free(r.data);
            std::free(r.block);
        }
    }
    for (const auto& o : objects)
        if (o->refs != 1) ok = false;
    return ok;
}

// ---------------------------------------------------------------------------
// arguments
// ---------------------------------------------------------------------------
// `room`: what the argument's position is owed (also through a variant by
// reference).
void MakeVariant(fuzz::Input& in, Arena& arena, VARIANT& v, int depth, const Room& room) {
    v = VARIANT{};
    const std::uint8_t kind = in.U8();
    const VARTYPE base = kTypes[(kind & 0x1F) % kTypeCount];
    switch (kind >> 5) {
        case 0:
        case 1: {  // a value
            v.vt = base;
            v.ullVal = in.U64();
            if (base == VT_BSTR) v.bstrVal = arena.MakeBstr(in);
            if (base == VT_UNKNOWN || base == VT_DISPATCH) v.pdispVal = arena.Object(in);
            break;
        }
        case 2:
        case 3: {  // by reference
            v.vt = static_cast<VARTYPE>(VT_BYREF | base);
            if (in.U8() % 8 == 0) break;  // a null reference
            if (base == VT_BSTR) {
                v.pbstrVal = arena.BstrCell(in);
            } else if (base == VT_VARIANT) {
                // A value inside is the array's first element: the room
                // follows it in the caller's storage.
                auto* inner = static_cast<VARIANT*>(
                    arena.Cell(std::max(sizeof(VARIANT), offsetof(VARIANT, lVal) + room.bytes)));
                if (depth < kMaxDepth) MakeVariant(in, arena, *inner, depth + 1, room);
                if (inner->vt == VT_I4) KeepCount(&inner->lVal, room);
                v.pvarVal = inner;
            } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
                auto** cell = static_cast<IDispatch**>(arena.Cell(sizeof(IDispatch*)));
                *cell = arena.Object(in);
                v.ppdispVal = cell;
            } else {
                const std::size_t size = RefSize(base);
                void* cell = arena.Cell(std::max(size, room.bytes));
                const auto bytes = in.Take(size);
                std::memcpy(cell, bytes.data(), bytes.size());
                if (base == VT_I4) KeepCount(cell, room);
                v.byref = cell;
            }
            break;
        }
        case 4:
        case 5:  // an array by value
            v.vt = static_cast<VARTYPE>(VT_ARRAY | base);
            v.parray = arena.MakeArray(in);
            break;
        case 6: {  // an array by reference
            v.vt = static_cast<VARTYPE>(VT_BYREF | VT_ARRAY | base);
            if (in.U8() % 8 == 0) break;
            auto** cell = static_cast<SAFEARRAY**>(arena.Cell(sizeof(SAFEARRAY*)));
            *cell = arena.MakeArray(in);
            v.pparray = cell;
            break;
        }
        default: {  // any type word at all; a pointer in it points at zeroed storage
            v.vt = in.U16();
            v.ullVal = in.U64();
            const VARTYPE type = v.vt & VT_TYPEMASK;
            if ((v.vt & (VT_BYREF | VT_ARRAY)) != 0) {
                const std::size_t bytes =
                    std::max(sizeof(VARIANT) + sizeof(SAFEARRAYBOUND), room.bytes);
                v.byref = arena.Cell(bytes);
                std::memset(v.byref, 0, bytes);
            } else if (type == VT_BSTR || type == VT_UNKNOWN || type == VT_DISPATCH) {
                v.byref = nullptr;
            }
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// the reply wait
// ---------------------------------------------------------------------------
HWND linkWindow = nullptr;
int pollsLeft = 0;

// Runs each round of a reply wait. While messages wait it does nothing; else
// it polls the board once, or, with the polls used up, lets the wait's time
// run out. It leaves a message queued either way, so the wait never sleeps.
void WaitHook(void*) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
    if (pollsLeft > 0) {
        --pollsLeft;
        (void)LinkPollOnce(linkWindow);
    } else {
        OrxClockAdvance(kReplyTimeoutMs + 1);
    }
    PostMessageA(linkWindow, WM_NULL, 0, 0);
}

int QuietRenderer(const OrxDialogTemplate*, HWND, void*) {
    return IDOK;
}

IDispatch* Control() {
    static IDispatch* const control = [] {
        // The control first: its construction installs the areas' handlers,
        // which the harness then wraps.
        auto* c = new COrxCtrl;
        linkWindow = fuzz::LinkSetUp();
        OrxSetIdleHook(WaitHook, nullptr);
        OrxSetDialogRenderer(QuietRenderer, nullptr);
        return static_cast<IDispatch*>(c);
    }();
    return control;
}

void CallGetIDsOfNames(fuzz::Input& in, IDispatch* control) {
    const UINT count = in.U8() % 5;
    std::vector<std::vector<OLECHAR>> names(count);
    std::vector<LPOLESTR> pointers(count);
    for (UINT i = 0; i < count; ++i) {
        const std::size_t length = in.U8() % 24;
        if (length == 23) continue;  // a null name
        for (std::size_t k = 0; k < length; ++k) {
            const std::uint8_t c = in.U8();
            names[i].push_back(c == 0xFF ? static_cast<OLECHAR>(in.U16()) : c);
        }
        names[i].push_back(0);
        pointers[i] = names[i].data();
    }
    auto ids = std::make_unique<DISPID[]>(count);
    const bool nullNames = in.U8() % 16 == 0;
    (void)control->GetIDsOfNames(in.Bit() ? IID_IDispatch : IID_NULL,
                                 nullNames ? nullptr : pointers.data(), count, 0, ids.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IDispatch* control = Control();
    fuzz::ResetModule();
    fuzz::Input in(data, size);

    const std::uint8_t options = in.U8();
    if ((options & 1) != 0) CallGetIDsOfNames(in, control);

    // The member: one of the table (the end marker too), or any id.
    DISPID id = 0;
    const std::size_t pick = in.U8();
    if (pick <= kDispatchCount) {
        id = kDispatchTable[pick].dispid;
    } else {
        id = static_cast<DISPID>(in.U32());
    }
    if (id == 3) return 0;
    const WORD flags = in.U8() & 0x0F;

    const UINT cArgs = in.U8() % (kMaxArgs + 1);
    const std::uint8_t named = in.U8();
    const UINT cNamedArgs = named % (cArgs + 2);
    Arena arena;
    std::vector<VARIANTARG> args(cArgs);
    std::vector<DISPID> namedIds(cNamedArgs);
    for (DISPID& n : namedIds) n = static_cast<std::int8_t>(in.U8());
    // The parameter each argument stands for: named ones by their id, the
    // others last to first.
    for (UINT k = 0; k < cArgs; ++k) {
        const int position = k < cNamedArgs ? namedIds[k] : static_cast<int>(cArgs - 1 - k);
        MakeVariant(in, arena, args[k], 0, RoomOf(id, position));
    }

    DISPPARAMS params{};
    params.cArgs = cArgs;
    params.cNamedArgs = cNamedArgs;
    params.rgvarg = (named & 0x40) != 0 ? nullptr : args.data();
    params.rgdispidNamedArgs = (named & 0x80) != 0 ? nullptr : namedIds.data();

    // The link up: a request's wait polls the board on the rest of the input.
    if ((options & 2) != 0) {
        linkDown.store(0);
        pollsLeft = kPollRounds;
        fuzz::PortFeed(in.Rest());
    } else {
        pollsLeft = 0;
    }

    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep{};
    UINT argErr = 0;
    (void)control->Invoke(
        id, (options & 4) != 0 ? IID_IDispatch : IID_NULL, 0, flags,
        (options & 8) != 0 ? nullptr : &params, (options & 16) != 0 ? nullptr : &result,
        (options & 32) != 0 ? nullptr : &excep, (options & 64) != 0 ? nullptr : &argErr);

    if (FAILED(VariantClear(&result))) Broken("the result does not clear");
    if (excep.bstrSource != nullptr || excep.bstrDescription != nullptr ||
        excep.bstrHelpFile != nullptr)
        Broken("exception texts left to the caller");
    if (!arena.CheckAndFree()) Broken("a caller's string, array or interface was changed");
    fuzz::PortFeed({});
    fuzz::DrainQueue();
    // What ran may have changed the panel model (page members, key routines).
    fuzz::MarkPanelTouched();
    return 0;
}
