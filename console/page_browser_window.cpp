// page_browser_window.cpp: the page browser window.
#include "console/page_browser_window.h"

#include "console/orx_wrapper.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace orxconsole {
namespace {

// Shows one page at a time from a PageBrowserModel as two tables and a grid of key buttons, and
// passes edits and key presses back to it. A number chosen in the directory loads the page through
// ShowPage. An edited value goes from its cell, or for a masked row from the delegate, through a
// queued SetValue to the model, and ShowOutcome then redraws the rows and prints the answer.
// Control events redraw single rows or the header in between. Filling a table raises the same
// signals as an operator's edit, so filling_ must be true during a fill.
enum PrmtColumn { kIndex, kType, kValue, kLimits, kLevel, kPrmtColumns };
enum FieldColumn { kFieldIndex, kFieldType, kFieldValue, kFieldColumns };
// Marks a value cell whose editor hides what is typed.
constexpr int kMaskedRole = Qt::UserRole + 1;
// Keys wrap after six: key 7 goes to grid row 7 / 6 = 1, column 7 % 6 = 1.
constexpr int kKeyColumns = 6;

// The value column's editor: a password entry for masked rows, whose text
// goes to `masked` and never into the table.
class ValueDelegate : public QStyledItemDelegate {
  public:
    ValueDelegate(QObject* parent, std::function<void(int, const QString&)> masked)
        : QStyledItemDelegate(parent), masked_(std::move(masked)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The base class chooses the editor from the cell's data, so the cast makes sure it is a
        // line edit before the echo mode is changed.
        if (auto* line = qobject_cast<QLineEdit*>(editor);
            line != nullptr && index.data(kMaskedRole).toBool())
            line->setEchoMode(QLineEdit::Password);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // A masked row starts empty: its text is never shown.
        if (index.data(kMaskedRole).toBool()) {
            if (auto* line = qobject_cast<QLineEdit*>(editor)) line->clear();
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        // A masked row leaves before the base call, so the table item keeps its placeholder text
        // and raises no itemChanged. The typed text reaches the control by the callback alone,
        // once.
        if (line != nullptr && index.data(kMaskedRole).toBool()) {
            const QString text = line->text();
            line->clear();
            masked_(index.row(), text);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

  private:
    std::function<void(int, const QString&)> masked_;
};

// A new item is editable by default, so the flags are set outright and editing is granted only on
// request. The item has no owner until setItem hands it to a table.
QTableWidgetItem* Cell(const QString& text, bool editable = false) {
    auto* item = new QTableWidgetItem(text);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    return item;
}

QTableWidget* Table(const QStringList& heads) {
    auto* table = new QTableWidget(0, static_cast<int>(heads.size()));
    table->setHorizontalHeaderLabels(heads);
    table->verticalHeader()->setVisible(false);
    // The row height follows the font, with six pixels added.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

}  // namespace

// Widgets are created without a parent and get one when a layout or splitter takes them. No page
// is loaded here: the model stays at page -1 until the operator or a caller chooses one.
PageBrowserWindow::PageBrowserWindow(Orxlib_tlb::TOrx& orx, QWidget* parent)
    : QWidget(parent), orx_(orx), model_(orx) {
    setObjectName(QStringLiteral("PageBrowserWindow"));
    setWindowTitle(QStringLiteral("Page browser"));
    resize(760, 520);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("page number"));
    directory_ = new QListWidget;
    leftLayout->addWidget(search_);
    leftLayout->addWidget(directory_);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    header_ = new QLabel;
    header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rightLayout->addWidget(header_);
    prmts_ = Table({QStringLiteral("index"), QStringLiteral("type"), QStringLiteral("value"),
                    QStringLiteral("limits"), QStringLiteral("level")});
    // The table does not take ownership of a column delegate, so its parent prmts_ is what deletes
    // it. The callback runs while the view is still committing the editor; the set is queued
    // because its refill replaces the items of that table.
    prmts_->setItemDelegateForColumn(
        kValue, new ValueDelegate(prmts_, [this](int row, const QString& text) {
            QMetaObject::invokeMethod(
                this, [this, row, text] { SetValue(row, text); }, Qt::QueuedConnection);
        }));
    fields_ = Table({QStringLiteral("field"), QStringLiteral("type"), QStringLiteral("value")});
    auto* tables = new QSplitter(Qt::Vertical);
    tables->addWidget(prmts_);
    tables->addWidget(fields_);
    tables->setStretchFactor(0, 3);
    tables->setStretchFactor(1, 1);
    rightLayout->addWidget(tables, 1);
    keys_ = new QWidget;
    keyGrid_ = new QGridLayout(keys_);
    keyGrid_->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(keys_);
    auto* bottom = new QHBoxLayout;
    levelTest_ = new QCheckBox(QStringLiteral("test the access level"));
    levelTest_->setChecked(true);
    auto* showOnHandler = new QPushButton(QStringLiteral("Show on handler (PageSetCall)"));
    result_ = new QLabel;
    result_->setObjectName(QStringLiteral("result"));
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(levelTest_);
    bottom->addWidget(showOnHandler);
    bottom->addWidget(result_, 1);
    rightLayout->addLayout(bottom);

    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    connect(search_, &QLineEdit::textChanged, this, &PageBrowserWindow::FillDirectory);
    // Return opens the first listed page, which is the lowest matching number because the
    // directory is ascending.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (directory_->count() > 0)
            ShowPage(static_cast<std::int16_t>(directory_->item(0)->text().toShort()));
    });
    // Clearing the list and selecting an item from code also change the current text. Without the
    // filling_ test they would load a page nobody chose; the text is empty when no item is
    // current.
    connect(directory_, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (!filling_ && !text.isEmpty()) ShowPage(static_cast<std::int16_t>(text.toShort()));
    });
    connect(prmts_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Setting an item from code arrives here too, so both tests are needed: only an operator's
        // change in the value column may become a set.
        if (filling_ || item->column() != kValue) return;
        const int row = item->row();
        const QString text = item->text();
        // After the edit has finished: the call refills the table, item included.
        QMetaObject::invokeMethod(
            this, [this, row, text] { SetValue(row, text); }, Qt::QueuedConnection);
    });
    connect(showOnHandler, &QPushButton::clicked, this, [this] {
        ShowOutcome(QStringLiteral("PageSetCall %1").arg(model_.Page()), model_.ShowOnHandler());
    });
    // The list carries typ, page and field in that order. A page-set event changes only what the
    // header tells. For a Display event fld may be used as a table row only after OnDisplay has
    // returned true, since that confirms the row is on the shown page.
    connect(&orx, &Orxlib_tlb::TOrx::OrxEvent, this, [this](int id, const QList<qint32>& v) {
        if (id == kEventPgset) FillHeader();
        if (id != kEventDisplay) return;
        const auto typ = static_cast<short>(v[0]);
        const auto fld = static_cast<short>(v[2]);
        if (!model_.OnDisplay(typ, static_cast<short>(v[1]), fld)) return;
        // Without this flag the new value written into the table would count as an edit and be
        // sent straight back to the control.
        filling_ = true;
        if (typ == 3) {
            FillPrmtRow(fld);
        } else {
            FillFieldRow(fld);
        }
        filling_ = false;
    });

    FillDirectory();
}

void PageBrowserWindow::FillDirectory() {
    // Clearing moves the current item, and the flag keeps that from loading pages while the
    // operator is still typing a number.
    filling_ = true;
    directory_->clear();
    for (const std::int16_t page : PageBrowserModel::Directory(search_->text()))
        directory_->addItem(QString::number(page));
    filling_ = false;
}

void PageBrowserWindow::ShowPage(std::int16_t page) {
    if (!model_.Show(page)) {
        result_->setText(QStringLiteral("page %1 is not in the catalogue").arg(page));
        return;
    }
    FillRows();
    FillKeys();
    FillHeader();
    // The search text may have filtered the page out of the list; the selection is then left
    // alone. When it is listed, the flag keeps setCurrentItem from calling ShowPage a second time.
    const auto found = directory_->findItems(QString::number(page), Qt::MatchExactly);
    if (!found.isEmpty()) {
        filling_ = true;
        directory_->setCurrentItem(found.first());
        filling_ = false;
    }
}

void PageBrowserWindow::FillHeader() {
    // Events can arrive before a page has been chosen, while the page is still -1.
    if (model_.Page() < 0) return;
    // The first five numbers come from the model's stored rows, the last five from calls to the
    // control at each refill. The control's current page can therefore differ from the page shown.
    header_->setText(QStringLiteral("Page %1: %2 parameters, %3 fields, %4 keys; entry level %5.   "
                                    "Control's current page %6 (previous %7), members %8/%9/%10")
                         .arg(model_.Page())
                         .arg(model_.Parameters().size())
                         .arg(model_.Fields().size())
                         .arg(model_.Keys())
                         .arg(model_.EntryLevel())
                         .arg(model_.CurrentPage())
                         .arg(model_.PreviousPage())
                         .arg(model_.Member(1))
                         .arg(model_.Member(2))
                         .arg(model_.Member(3)));
}

void PageBrowserWindow::FillRows() {
    filling_ = true;
    // Table row i is built from model entry i, and SetValue relies on that when it passes the row
    // as the parameter index.
    prmts_->setRowCount(static_cast<int>(model_.Parameters().size()));
    for (int i = 0; i < prmts_->rowCount(); ++i) FillPrmtRow(i);
    fields_->setRowCount(static_cast<int>(model_.Fields().size()));
    for (int i = 0; i < fields_->rowCount(); ++i) FillFieldRow(i);
    filling_ = false;
}

void PageBrowserWindow::FillPrmtRow(int i) {
    const PrmtRow& row = model_.Parameters()[static_cast<std::size_t>(i)];
    // Types 1 to 12 can be edited; type 0 and types from 13 up are read-only, so 12 opens an
    // editor and 13 does not.
    const bool editable = row.type >= 1 && row.type < 13;
    prmts_->setItem(i, kIndex, Cell(QString::number(row.index)));
    prmts_->setItem(i, kType, Cell(QStringLiteral("%1 %2").arg(row.type).arg(TypeName(row.type))));
    auto* value = Cell(row.text, editable);
    // The role is set before the item joins the table, so it raises no itemChanged. The delegate
    // reads it to decide whether to hide the typing.
    value->setData(kMaskedRole, row.masked);
    prmts_->setItem(i, kValue, value);
    prmts_->setItem(i, kLimits, Cell(row.limits));
    prmts_->setItem(i, kLevel, Cell(QString::number(row.level)));
}

void PageBrowserWindow::FillFieldRow(int i) {
    const FieldRow& row = model_.Fields()[static_cast<std::size_t>(i)];
    fields_->setItem(i, kFieldIndex, Cell(QString::number(row.index)));
    fields_->setItem(i, kFieldType,
                     Cell(QStringLiteral("%1 %2").arg(row.type).arg(TypeName(row.type))));
    fields_->setItem(i, kFieldValue, Cell(row.text));
}

void PageBrowserWindow::FillKeys() {
    // takeAt gives up the layout item but not its widget, so both are deleted. A key's click
    // handler must not call this function: it would delete the button whose signal is still
    // running.
    while (QLayoutItem* item = keyGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int k = 0; k < model_.Keys(); ++k) {
        auto* button = new QPushButton(QStringLiteral("Key %1").arg(k));
        button->setObjectName(QStringLiteral("key%1").arg(k));
        connect(button, &QPushButton::clicked, this, [this, k] {
            const CallOutcome outcome = model_.PressKey(k);
            FillRows();
            ShowOutcome(QStringLiteral("PageFncCall %1, %2").arg(model_.Page()).arg(k), outcome);
        });
        keyGrid_->addWidget(button, k / kKeyColumns, k % kKeyColumns);
    }
}

// The operator's edit calls the control once no member call is under way:
// inside another request's wait (the console's windows or its GEM interface
// waiting for the handler, whose loop runs this) it is tried again shortly.
void PageBrowserWindow::SetValue(int row, const QString& text) {
    // Row and text are copied into each new try, which repeats until the call depth is back to 0.
    // The timer is tied to this window, so a waiting edit is dropped when the window is destroyed.
    if (orx_.CallDepth() > 0) {
        QTimer::singleShot(kSetRetryMs, this, [this, row, text] { SetValue(row, text); });
        return;
    }
    // Taken before the call, so the result line and the signal name the page the edit was sent to,
    // even if another is shown when the call returns.
    const std::int16_t page = model_.Page();
    const CallOutcome outcome = model_.Set(row, text, levelTest_->isChecked());
    ShowOutcome(QStringLiteral("PrmtSetCall %1.%2").arg(page).arg(row), outcome);
    // Both tests are needed: hr tells whether the call itself worked, code what the panel
    // answered. A refusal such as code 4 comes with a successful hr and must not raise the signal.
    if (SUCCEEDED(outcome.hr) && outcome.code == 0) emit ParameterSet(page, row);
}

// Sets, keys and page requests all end here. After a refused edit the refill also replaces the
// typed text with the value the model read back.
void PageBrowserWindow::ShowOutcome(const QString& what, const CallOutcome& outcome) {
    // The set (or key) has read the rows again: show them.
    FillRows();
    FillHeader();
    // Both texts go in with one arg call, so a percent sign in the first is not taken for a place
    // marker.
    result_->setText(QStringLiteral("%1 -> %2").arg(what, outcome.text));
}

QString PageBrowserWindow::ResultLine() const {
    return result_->text();
}

}  // namespace orxconsole
