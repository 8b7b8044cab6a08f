// page_browser_model.h: the page browser's rows, without a window.
//
// The browser is a host of the control like any other: it reads the chosen
// page through PrmtGetCall and PfldGetCall (mode 0 for the type, mode 1 for
// the value and its text), changes a value with PrmtSetCall, runs a function
// key with PageFncCall, shows the current page with PageGetCall and
// PageMemCall and has the handler show a page with PageSetCall. What no
// member tells (the directory, table lengths, limits and levels) comes from
// the catalogue table (page_catalogue.h), as it stands at load.
//
// The password page (500) is masked: the texts of its fields and of its text
// parameters are never read, and an entered password is wiped from the
// call's string once the call has returned.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include <oleauto.h>
#include <windows.h>

namespace Orxlib_tlb {
class TOrx;
}

namespace orxconsole {

inline constexpr std::int16_t kMaskedPage = 500;

struct PrmtRow {
    int index = 0;
    std::int32_t type = 0;   // PrmtGetCall mode 0
    std::int32_t value = 0;  // PrmtGetCall mode 1 (text length for a text)
    QString text;            // the value text ("" for types 0 and 1, "****" when masked)
    QString limits;          // "0..99", "-19.9..19.9", "3..8 chars"; "" for types 0, 1
    std::int32_t level = 0;  // lowest access level that may change it (catalogue)
    bool masked = false;
};

struct FieldRow {
    int index = 0;
    std::int32_t type = 0;
    std::int32_t value = 0;
    QString text;
    bool masked = false;
};

// The answer of a call that changes something: its code with its meaning.
struct CallOutcome {
    HRESULT hr = S_OK;  // the call's own failure (the text then says it)
    long code = 0;
    QString text;  // "0: accepted", "4: above the maximum 0..8"
};

// "Int", "Text", "Fix1" ... for a PrmtType code.
[[nodiscard]] QString TypeName(std::int32_t type);
// The limits as a host reads them: scaled to the type's decimals.
[[nodiscard]] QString LimitsText(std::int32_t type, std::int32_t minimum, std::int32_t maximum);

class PageBrowserModel {
  public:
    explicit PageBrowserModel(Orxlib_tlb::TOrx& orx);
    ~PageBrowserModel();
    PageBrowserModel(const PageBrowserModel&) = delete;
    PageBrowserModel& operator=(const PageBrowserModel&) = delete;

    // The catalogue's page numbers in ascending order whose decimal text
    // starts with `prefix` (all of them for an empty prefix).
    [[nodiscard]] static std::vector<std::int16_t> Directory(const QString& prefix = {});

    // Reads the page's rows. False (and no rows) for a page the catalogue
    // does not hold.
    bool Show(std::int16_t page);
    [[nodiscard]] std::int16_t Page() const { return page_; }
    [[nodiscard]] const std::vector<PrmtRow>& Parameters() const { return prmts_; }
    [[nodiscard]] const std::vector<FieldRow>& Fields() const { return fields_; }
    [[nodiscard]] int Keys() const { return keys_; }
    [[nodiscard]] std::int32_t EntryLevel() const { return entryLevel_; }

    // Reads every row of the shown page again.
    void Refresh();
    // A Display event: rereads the row it names when it is on the shown page
    // (typ 3, a parameter the handler set; any other typ, a field). True
    // when a row of the shown page was read again.
    bool OnDisplay(short typ, short pg, short fld);

    // The control's current and previous page (PageGetCall 0 and 1) and the
    // current page's member words (PageMemCall 1..3).
    [[nodiscard]] std::int16_t CurrentPage();
    [[nodiscard]] std::int16_t PreviousPage();
    [[nodiscard]] std::int16_t Member(short which);

    // PrmtSetCall on the shown page; with `levelTest` the control's window
    // goes as hwnd, so the access level is tested. The rows are read again.
    CallOutcome Set(int index, const QString& text, bool levelTest = true);
    // PageFncCall on the shown page; the rows are read again.
    CallOutcome PressKey(int key);
    // PageSetCall of the shown page (the handler is asked to show it).
    CallOutcome ShowOnHandler();

  private:
    void ReadPrmt(PrmtRow& row);
    void ReadField(FieldRow& row);
    LONG Window();

    Orxlib_tlb::TOrx& orx_;
    std::int16_t page_ = -1;
    std::uint32_t firstPrmt_ = 0;  // the page's first row of CataloguePrmts()
    std::int32_t entryLevel_ = 0;
    int keys_ = 0;
    std::vector<PrmtRow> prmts_;
    std::vector<FieldRow> fields_;
    BSTR text_ = nullptr;  // the read calls' text argument, reused
};

}  // namespace orxconsole
