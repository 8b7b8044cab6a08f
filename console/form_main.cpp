// form_main.cpp: frmOCXMain, built from the layout table, with its event and
// button handlers.
#include "console/form_main.h"

#include "console/console_windows.h"
#include "console/layout/form_layout.h"
#include "console/layout/press.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace orxconsole {
namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 8-point "MS Sans Serif" where the system has it, else the narrowest of a
// few common sans faces (the layout's labels were sized for a narrow face),
// else the default sans face, at the same size.
QFont FormFont() {
    const QStringList families = QFontDatabase::families();
    for (const char* face : {"MS Sans Serif", "Liberation Sans Narrow", "DejaVu Sans Condensed"}) {
        if (families.contains(QLatin1String(face))) return QFont(QLatin1String(face), 8);
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

// Polling interval of a close that waits for a member call to return.
constexpr int kCloseRetryMs = 50;

}  // namespace

TfrmOCXMain::TfrmOCXMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmOCXMain"));
    setWindowTitle(ToQString(kFormCaption));
    setFont(FormFont());
    // Button-face colour behind everything.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(kFormWidth, kFormHeight);

    BuildLayout();

    // The control lies above the page control, where the tab row leaves room.
    // It draws nothing and lets the mouse through to the tabs beneath it.
    Orx = new Orxlib_tlb::TOrx(this);
    Orx->setObjectName(QStringLiteral("Orx"));
    Orx->setGeometry(kOrxRect.x, kOrxRect.y, kOrxRect.w, kOrxRect.h);
    Orx->setAttribute(Qt::WA_TransparentForMouseEvents);
    Orx->raise();
    connect(Orx, &Orxlib_tlb::TOrx::OrxEvent, this, &TfrmOCXMain::OnOrxEvent);
    windows_ = std::make_unique<ConsoleWindows>(*this);

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TfrmOCXMain::~TfrmOCXMain() = default;

void TfrmOCXMain::BuildLayout() {
    // Label10 is created before the page control, which then covers it.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(kPageControlRect.x, kPageControlRect.y, kPageControlRect.w,
                              kPageControlRect.h);
    QHash<int, QWidget*> parents;
    parents.insert(static_cast<int>(Sheet::Form), this);
    for (const SheetDesc& sheet : kSheets) {
        auto* page = new QWidget;
        page->setObjectName(ToQString(sheet.name));
        PageControl1->addTab(page, ToQString(sheet.caption));
        parents.insert(static_cast<int>(sheet.sheet), page);
        sheets_.insert(page->objectName(), page);
    }
    PageControl1->setCurrentIndex(0);

    for (const ControlDesc* c = kControls; c->kind != Kind::End; ++c) {
        QWidget* parent = parents.value(static_cast<int>(c->parent));
        const QString name = ToQString(c->name);
        const QString text = ToQString(c->text);
        QWidget* widget = nullptr;
        switch (c->kind) {
            case Kind::Label: {
                auto* label = new QLabel(text, parent);
                label->adjustSize();
                label->move(c->x, c->y);
                widget = label;
                break;
            }
            case Kind::Edit: {
                auto* edit = new QLineEdit(text, parent);
                edit->setGeometry(c->x, c->y, c->w, c->h);
                edits_.insert(name, edit);
                widget = edit;
                break;
            }
            case Kind::Button: {
                auto* button = new QPushButton(text, parent);
                button->setGeometry(c->x, c->y, c->w, c->h);
                buttons_.insert(name, button);
                widget = button;
                break;
            }
            case Kind::End:
                break;
        }
        if (widget == nullptr) continue;
        widget->setObjectName(name);
        // The page control is created first so that it can be the parent of
        // the sheets; controls placed on the form itself go beneath it.
        if (c->parent == Sheet::Form) widget->lower();
    }

    for (const ButtonAction& action : kButtonActions) {
        QPushButton* button = buttons_.value(ToQString(action.button));
        Q_ASSERT(button != nullptr);
        connect(button, &QPushButton::clicked, this, [this, &action] { Press(action); });
    }
}

QLineEdit* TfrmOCXMain::Edit(const QString& name) const {
    return edits_.value(name);
}
QPushButton* TfrmOCXMain::Button(const QString& name) const {
    return buttons_.value(name);
}
QWidget* TfrmOCXMain::SheetWidget(const QString& name) const {
    return sheets_.value(name);
}

void TfrmOCXMain::Put(std::string_view edit, long value) {
    QLineEdit* target = edits_.value(ToQString(edit));
    Q_ASSERT(target != nullptr);
    if (target != nullptr) target->setText(ToQString(NumberText(value)));
}

void TfrmOCXMain::OnOrxEvent(int id, const QList<qint32>& values) {
    const EventEdits* row = FindEventEdits(id);
    if (row == nullptr) return;
    for (qsizetype i = 0; i < values.size() && i < static_cast<qsizetype>(row->edits.size()); ++i)
        Put(row->edits[static_cast<std::size_t>(i)], values[i]);
}

void TfrmOCXMain::Press(const ButtonAction& action) {
    const QString argument = edits_.value(ToQString(kArgumentEdit))->text();
    const PressOutcome outcome = orxconsole::Press(Orx->Host(), action, argument.toStdString());
    if (!outcome.error.empty()) {
        ShowError(QString::fromStdString(outcome.error));
        return;
    }
    for (std::size_t i = 0; i < action.shows.size(); ++i)
        if (!action.shows[i].empty() && outcome.shows[i]) Put(action.shows[i], *outcome.shows[i]);
}

void TfrmOCXMain::ShowError(const QString& text) {
    lastError_ = text;
    emit ErrorShown(text);
    if (errorOutput_ == ErrorOutput::Stderr) {
        std::fprintf(stderr, "OrxConsole: %s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox::critical(this, windowTitle(), text);
}

void TfrmOCXMain::closeEvent(QCloseEvent* event) {
    // A member call that waits for the handler keeps the control in use: the
    // form closes once the call has returned.
    if (Orx != nullptr && Orx->CallDepth() > 0) {
        event->ignore();
        QTimer::singleShot(kCloseRetryMs, this, &QWidget::close);
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace orxconsole
