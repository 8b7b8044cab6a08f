// page_browser_window.h: the page browser window (Ctrl+P). The directory
// with a search by number, the chosen page's parameters (index, type, value,
// limits, level; the value editable) and fields, its function keys as
// buttons, and the last call's result with its meaning. It only shows a
// PageBrowserModel and passes the operator's edits to it.
#pragma once

#include "console/page_browser_model.h"

#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QCheckBox;

namespace orxconsole {

class PageBrowserWindow : public QWidget {
    Q_OBJECT

  public:
    explicit PageBrowserWindow(Orxlib_tlb::TOrx& orx, QWidget* parent = nullptr);

    [[nodiscard]] PageBrowserModel& Model() { return model_; }
    // Shows the page (as choosing it in the directory does).
    void ShowPage(std::int16_t page);
    // The last result line ("4: above the maximum 0..8").
    [[nodiscard]] QString ResultLine() const;
    [[nodiscard]] QTableWidget* ParameterTable() const { return prmts_; }
    [[nodiscard]] QTableWidget* FieldTable() const { return fields_; }

  signals:
    // The operator's set of page.index was accepted (code 0).
    void ParameterSet(qint16 page, int index);

  private:
    void FillDirectory();
    void SetValue(int row, const QString& text);
    void FillRows();
    void FillPrmtRow(int row);
    void FillFieldRow(int row);
    void FillHeader();
    void FillKeys();
    void ShowOutcome(const QString& what, const CallOutcome& outcome);

    // How soon an edit made during a member's wait is tried again.
    static constexpr int kSetRetryMs = 20;

    Orxlib_tlb::TOrx& orx_;
    PageBrowserModel model_;
    QLineEdit* search_ = nullptr;
    QListWidget* directory_ = nullptr;
    QLabel* header_ = nullptr;
    QTableWidget* prmts_ = nullptr;
    QTableWidget* fields_ = nullptr;
    QWidget* keys_ = nullptr;
    QGridLayout* keyGrid_ = nullptr;
    QLabel* result_ = nullptr;
    QCheckBox* levelTest_ = nullptr;
    bool filling_ = false;
};

}  // namespace orxconsole
