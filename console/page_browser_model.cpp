// page_browser_model.cpp: the page browser's rows through the control's
// members.
#include "console/page_browser_model.h"

#include "console/orx_wrapper.h"
#include "console/page_catalogue.h"
#include "console/result_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orxconsole {

using Orxlib_tlb::BstrRef;
using Orxlib_tlb::HresultText;
using Orxlib_tlb::I2;
using Orxlib_tlb::I2Ref;
using Orxlib_tlb::I4;
namespace {

// Room of the text argument of the read calls: every value text of the
// catalogue is far shorter (at most 63 characters).
constexpr UINT kTextRoom = 128;
// Room of PrmtSetCall's and PageSetCall's work string.
constexpr UINT kWorkRoom = 256;
// The highest PrmtType; 13 ends a table.
constexpr std::int32_t kTypeEnd = 13;
constexpr std::int32_t kTypeText = 2;
// Stands in for a masked text whatever its length, so the row does not show how long the real text
// is.
const QString kMask = QStringLiteral("****");

// Digits after the point for a fixed-point type, following the names in TypeName: 6 and 9 are
// "fix1", 7 and 10 "fix2", 8 and 11 "fix3". Other types are whole numbers.
int Decimals(std::int32_t type) {
    switch (type) {
        case 6:
        case 9:
            return 1;
        case 7:
        case 10:
            return 2;
        case 8:
        case 11:
            return 3;
        default:
            return 0;
    }
}

// Writes an integer that counts tenths, hundredths or thousandths as a decimal text. With 2
// decimals, -1234 gives "-12.34" and -5 gives "-0.05": the fraction is padded with zeros, and the
// sign is written apart because a whole part of 0 would lose it.
QString Scaled(std::int32_t value, int decimals) {
    if (decimals == 0) return QString::number(value);
    // Widened first, because negating the lowest 32-bit value would overflow in 32 bits.
    const std::int64_t v = value;
    const std::int64_t scale = decimals == 1 ? 10 : decimals == 2 ? 100 : 1000;
    const std::int64_t whole = (v < 0 ? -v : v) / scale;
    const std::int64_t part = (v < 0 ? -v : v) % scale;
    return QStringLiteral("%1%2.%3")
        .arg(v < 0 ? QStringLiteral("-") : QString())
        .arg(whole)
        .arg(part, decimals, 10, QLatin1Char('0'));
}

// The 8-bit text the control wrote into the string, up to its NUL.
QString EightBit(BSTR text) {
    if (text == nullptr) return {};
    const auto* bytes = reinterpret_cast<const char*>(text);
    // The length in bytes, not characters, bounds the search when the text fills the string and
    // has no NUL.
    const std::size_t room = SysStringByteLen(text);
    const std::size_t n = strnlen(bytes, room);
    return QString::fromLatin1(bytes, static_cast<qsizetype>(n));
}

// Overwrites a string's storage so that a password does not stay in memory.
void Wipe(BSTR text) {
    if (text == nullptr) return;
    // Volatile keeps the compiler from dropping these writes as useless just before the string is
    // freed.
    volatile auto* p = reinterpret_cast<volatile unsigned char*>(text);
    for (UINT i = 0; i < SysStringByteLen(text); ++i) p[i] = 0;
}

// The outcome of a call that gave no result code of its own: code is -1 and the text names the
// member and the HRESULT.
CallOutcome Failed(const char* member, HRESULT hr) {
    CallOutcome out;
    out.hr = hr;
    out.code = -1;
    out.text = QStringLiteral("%1 failed: %2").arg(QLatin1String(member), HresultText(hr));
    return out;
}

}  // namespace

QString TypeName(std::int32_t type) {
    static constexpr std::array<const char*, 13> kNames = {
        "empty", "command", "text", "byte", "int",  "int5",  "fix1",
        "fix2",  "fix3",    "fix1", "fix2", "fix3", "local",
    };
    // Also catches the -1 that a failed type read leaves in a row.
    if (type < 0 || type >= kTypeEnd) return QStringLiteral("end");
    return QLatin1String(kNames[static_cast<std::size_t>(type)]);
}

// The range shown beside a value, empty for types without one (0, 1, the end mark and the -1 of a
// failed read). A text's limits count characters; numbers are scaled like their values, so type 7
// with 0 and 12345 gives "0.00..123.45".
QString LimitsText(std::int32_t type, std::int32_t minimum, std::int32_t maximum) {
    if (type <= 1 || type >= kTypeEnd) return {};
    if (type == kTypeText) return QStringLiteral("%1..%2 chars").arg(minimum).arg(maximum);
    const int d = Decimals(type);
    return Scaled(minimum, d) + QStringLiteral("..") + Scaled(maximum, d);
}

// One text buffer serves every read call and is freed in the destructor. The control is held by
// reference and must outlive the model.
PageBrowserModel::PageBrowserModel(Orxlib_tlb::TOrx& orx)
    : orx_(orx), text_(SysAllocStringLen(nullptr, kTextRoom)) {}

PageBrowserModel::~PageBrowserModel() {
    SysFreeString(text_);
}

// Matches the leading decimal digits of the page number: "12" finds 12, 120 and 1250, and an empty
// or blank prefix finds every page. The result is in numeric order.
std::vector<std::int16_t> PageBrowserModel::Directory(const QString& prefix) {
    std::vector<std::int16_t> pages;
    const QString wanted = prefix.trimmed();
    for (const CataloguePage& p : CataloguePages())
        if (QString::number(p.page).startsWith(wanted)) pages.push_back(p.page);
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Builds the rows from the catalogue, then fills them from the control. The old rows go first, so
// an unknown page leaves an empty model with page_ at -1, which the calling members below refuse.
bool PageBrowserModel::Show(std::int16_t page) {
    prmts_.clear();
    fields_.clear();
    keys_ = 0;
    const CataloguePage* entry = CatalogueFind(page);
    if (entry == nullptr) {
        page_ = -1;
        return false;
    }
    page_ = page;
    entryLevel_ = entry->level;
    firstPrmt_ = entry->firstPrmt;
    keys_ = entry->keys;
    prmts_.resize(entry->prmts);
    fields_.resize(entry->fields);
    // A row's position is also the field number passed to the control.
    for (std::size_t i = 0; i < prmts_.size(); ++i) prmts_[i].index = static_cast<int>(i);
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i].index = static_cast<int>(i);
    Refresh();
    return true;
}

void PageBrowserModel::Refresh() {
    for (PrmtRow& row : prmts_) ReadPrmt(row);
    for (FieldRow& row : fields_) ReadField(row);
}

// Takes two calls per row: a last argument of 0 returns the type, 1 the value together with its
// text. The type must come first, since it decides whether the text may be read at all.
void PageBrowserModel::ReadPrmt(PrmtRow& row) {
    const short pg = page_;
    const auto fld = static_cast<short>(row.index);
    const auto type = orx_.Call("PrmtGetCall", {I2(pg), I2(fld), BstrRef(&text_), I2(0)});
    row.type = type.ok() ? type.value : -1;
    row.masked = page_ == kMaskedPage && row.type == kTypeText;
    row.text.clear();
    // The text argument is narrowed before the read writes into it: an
    // emptied string keeps a value without text from showing a stale one.
    std::memset(text_, 0, SysStringByteLen(text_));
    BSTR none = nullptr;  // a masked text is never read: no buffer, the value alone
    const auto value =
        orx_.Call("PrmtGetCall", {I2(pg), I2(fld), BstrRef(row.masked ? &none : &text_), I2(1)});
    row.value = value.ok() ? value.value : 0;
    if (row.masked) {
        row.text = kMask;
    } else if (row.type > 1 && row.type < kTypeEnd) {
        row.text = EightBit(text_);
    }
    const auto limits = CataloguePrmts();
    // The catalogue keeps the limits of all pages in one list: with firstPrmt_ at 40, row 3 uses
    // entry 43.
    const std::size_t at = firstPrmt_ + static_cast<std::size_t>(row.index);
    if (at < limits.size()) {
        row.level = limits[at].level;
        row.limits = LimitsText(row.type, limits[at].minimum, limits[at].maximum);
    }
}

// Works like ReadPrmt, but a field has no level or limits to look up.
void PageBrowserModel::ReadField(FieldRow& row) {
    const short pg = page_;
    const auto fld = static_cast<short>(row.index);
    const auto type = orx_.Call("PfldGetCall", {I2(pg), I2(fld), BstrRef(&text_), I2(0)});
    row.type = type.ok() ? type.value : -1;
    row.masked = page_ == kMaskedPage && row.type == kTypeText;
    row.text.clear();
    std::memset(text_, 0, SysStringByteLen(text_));
    BSTR none = nullptr;
    const auto value =
        orx_.Call("PfldGetCall", {I2(pg), I2(fld), BstrRef(row.masked ? &none : &text_), I2(1)});
    row.value = value.ok() ? value.value : 0;
    if (row.masked) {
        row.text = kMask;
    } else if (row.type > 1 && row.type < kTypeEnd) {
        row.text = EightBit(text_);
    }
}

// Rereads the single row an event names; false means that nothing shown has changed. With no page
// shown, page_ is -1 and both lists are empty, so the range checks reject even an event for page
// -1.
bool PageBrowserModel::OnDisplay(short typ, short pg, short fld) {
    if (pg != page_ || fld < 0) return false;
    constexpr short kRemoteSet = 3;
    if (typ == kRemoteSet) {
        if (static_cast<std::size_t>(fld) >= prmts_.size()) return false;
        ReadPrmt(prmts_[static_cast<std::size_t>(fld)]);
        return true;
    }
    if (static_cast<std::size_t>(fld) >= fields_.size()) return false;
    ReadField(fields_[static_cast<std::size_t>(fld)]);
    return true;
}

std::int16_t PageBrowserModel::CurrentPage() {
    const auto r = orx_.Call("PageGetCall", {I2(0)});
    return r.ok() ? r.value : 0;
}

std::int16_t PageBrowserModel::PreviousPage() {
    const auto r = orx_.Call("PageGetCall", {I2(1)});
    return r.ok() ? r.value : 0;
}

std::int16_t PageBrowserModel::Member(short which) {
    const auto r = orx_.Call("PageMemCall", {I2(which)});
    return r.ok() ? r.value : 0;
}

LONG PageBrowserModel::Window() {
    return orx_.Handle();
}

CallOutcome PageBrowserModel::Set(int index, const QString& text, bool levelTest) {
    if (page_ < 0 || index < 0 || static_cast<std::size_t>(index) >= prmts_.size())
        return Failed("PrmtSetCall", E_INVALIDARG);
    // Both are copied before the call, because Qt's events run during its reply wait and a handler
    // that calls Show would rebuild prmts_.
    const bool masked = prmts_[static_cast<std::size_t>(index)].masked;
    const QString limits = prmts_[static_cast<std::size_t>(index)].limits;
    BSTR buf = SysAllocStringLen(nullptr, kWorkRoom);
    // A string allocated without a source text has undefined contents, so it is cleared before the
    // control sees it.
    std::memset(buf, 0, SysStringByteLen(buf));
    BSTR txt = SysAllocString(reinterpret_cast<const OLECHAR*>(text.utf16()));
    const auto result =
        orx_.Call("PrmtSetCall", {BstrRef(&buf), I2(page_), I2(static_cast<short>(index)),
                                  BstrRef(&txt), I4(levelTest ? Window() : 0)});
    // Wiping comes before the strings are freed and before the result is checked, so a failed call
    // leaves no password in them either.
    if (masked) {
        Wipe(txt);
        Wipe(buf);
    }
    SysFreeString(txt);
    SysFreeString(buf);
    // A failed HRESULT means the call itself did not work; a refusal by the control arrives as a
    // result code and is worded by ResultText.
    if (!result.ok()) return Failed("PrmtSetCall", result.hr);
    CallOutcome out;
    out.code = result.value;
    out.text = ResultText(page_, out.code, limits);
    // A check routine may change other values of the page too.
    Refresh();
    return out;
}

CallOutcome PageBrowserModel::PressKey(int key) {
    if (page_ < 0) return Failed("PageFncCall", E_INVALIDARG);
    const auto result = orx_.Call("PageFncCall", {I2(page_), I2(static_cast<short>(key))});
    if (!result.ok()) return Failed("PageFncCall", result.hr);
    CallOutcome out;
    out.code = result.value;
    out.text = ResultText(page_, out.code);
    Refresh();
    return out;
}

CallOutcome PageBrowserModel::ShowOnHandler() {
    if (page_ < 0) return Failed("PageSetCall", E_INVALIDARG);
    BSTR buf = SysAllocStringLen(nullptr, kWorkRoom);
    std::memset(buf, 0, SysStringByteLen(buf));
    std::array<short, 5> dtp{};
    const auto result =
        orx_.Call("PageSetCall", {BstrRef(&buf), I2Ref(dtp.data()), I2(page_), I4(Window())});
    // Freed before the result check, so both ways out release it.
    SysFreeString(buf);
    if (!result.ok()) return Failed("PageSetCall", result.hr);
    CallOutcome out;
    out.code = result.value;
    out.text = ResultText(page_, out.code);
    Refresh();
    return out;
}

}  // namespace orxconsole
