// form_main.h: frmOCXMain, the console's main form.
//
// The form hosts the control (object Orx), shows the arguments of every event
// the control fires in its edits and calls a few of the control's members
// from the buttons of its third sheet. Its layout is the table of
// console/layout/form_layout.h; what its events and buttons do to
// its edits is the table of console/layout/form_logic.h.
#pragma once

#include "console/orx_wrapper.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace orxconsole {

class ConsoleWindows;

// How the form reports an error to the operator.
enum class ErrorOutput : std::uint8_t {
    MessageBox,  // a modal message box (a desktop session)
    Stderr,      // one line on stderr (offscreen platform, headless tour)
};

class TfrmOCXMain : public QWidget {
    Q_OBJECT

  public:
    explicit TfrmOCXMain(QWidget* parent = nullptr);
    ~TfrmOCXMain() override;

    // The control host; check Orx->Created() before using the form.
    Orxlib_tlb::TOrx* Orx = nullptr;
    QTabWidget* PageControl1 = nullptr;

    // The edit, button or sheet with this object name, or nullptr.
    [[nodiscard]] QLineEdit* Edit(const QString& name) const;
    [[nodiscard]] QPushButton* Button(const QString& name) const;
    [[nodiscard]] QWidget* SheetWidget(const QString& name) const;

    void SetErrorOutput(ErrorOutput output) { errorOutput_ = output; }
    // The last error shown to the operator ("" when none yet).
    [[nodiscard]] const QString& LastError() const { return lastError_; }

    // Button handlers (also reachable by clicking the buttons).
    void Button2Click();  // About
    void Button3Click();  // TempdtRequestCall
    void Button4Click();  // PageGetCall
    void Button5Click();  // PageMemCall
    void Button7Click();  // DtmgrFuncCall

    // The page browser, statistics and event log windows (Ctrl+P, Ctrl+S,
    // Ctrl+L, and the form's context menu).
    [[nodiscard]] ConsoleWindows& Windows() { return *windows_; }

    // Shows an error to the operator and goes on.
    void ShowError(const QString& text);

  signals:
    void ErrorShown(const QString& text);

  private:
    // Event handlers: each writes the decimal text of its arguments.
    void OrxStart(short dt);
    void OrxStop(short dt);
    void OrxFstop(short cnt);
    void OrxPgset(short pg);
    void OrxTmpalm(short dt);
    void OrxAlarm(short kind, short unit, short num, LONG dt, LONG add);
    void OrxDisplay(short typ, short pg, short fld, short sw, LONG dt, LONG add);
    void OrxDtmgr(LONG typ, LONG kind, LONG num, LONG dt, LONG add);
    void OrxLotend(short dt, short cnt, short max);
    void OrxSttdt(short kind, short num, LONG lotd, LONG acmd);

    void BuildLayout();
    void ConnectEvents();
    void Put(std::string_view edit, long value);
    // Writes an event's arguments into the edits the event table names.
    void PutEvent(std::string_view event, std::initializer_list<long> values);
    // The number in edtTemp when it is a decimal integer within [lo, hi];
    // otherwise shows the conversion error and returns nothing.
    std::optional<long> TempNumber(long lo, long hi);
    // Shows a failed member call.
    void ShowCallError(const char* member, HRESULT hr);

    void closeEvent(QCloseEvent* event) override;

    QHash<QString, QLineEdit*> edits_;
    QHash<QString, QPushButton*> buttons_;
    QHash<QString, QWidget*> sheets_;
    QString lastError_;
    ErrorOutput errorOutput_ = ErrorOutput::MessageBox;
    std::unique_ptr<ConsoleWindows> windows_;
};

}  // namespace orxconsole
