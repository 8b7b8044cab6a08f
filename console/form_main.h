// form_main.h: frmOCXMain, the console's main form.
//
// The form hosts the control (object Orx), shows the arguments of every event
// the control fires in its edits and calls a few of the control's members
// from the buttons of its third sheet. Its layout is the table of
// console/layout/form_layout.h; what its events and buttons do to
// its edits is the table of console/layout/form_logic.h.
#pragma once

#include "console/layout/form_logic.h"
#include "console/orx_wrapper.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>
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

    // What clicking a button of the third sheet does (its row of
    // kButtonActions).
    void Press(const ButtonAction& action);

    // The page browser, statistics and event log windows (Ctrl+P, Ctrl+S,
    // Ctrl+L, and the form's context menu).
    [[nodiscard]] ConsoleWindows& Windows() { return *windows_; }

    // Shows an error to the operator and goes on.
    void ShowError(const QString& text);

  signals:
    void ErrorShown(const QString& text);

  private:
    // Every event: its arguments' decimal text into the edits the event
    // table names for it.
    void OnOrxEvent(int id, const QList<qint32>& values);

    void BuildLayout();
    void Put(std::string_view edit, long value);

    void closeEvent(QCloseEvent* event) override;

    QHash<QString, QLineEdit*> edits_;
    QHash<QString, QPushButton*> buttons_;
    QHash<QString, QWidget*> sheets_;
    QString lastError_;
    ErrorOutput errorOutput_ = ErrorOutput::MessageBox;
    std::unique_ptr<ConsoleWindows> windows_;
};

}  // namespace orxconsole
