// form_main.cpp: frmOCXMain, built from the layout table, with its event and
// button handlers.
#include "console/form_main.h"

#include "console/console_windows.h"
#include "console/layout/form_layout.h"
#include "console/layout/form_logic.h"
#include "console/hresult_text.h"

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

static_assert(kTempdtRoom == Orxlib_tlb::kTempdtRoom, "the type library's room of Tempdt's dt");
static_assert(FindEvent(Orxlib_tlb::kEventAlarm)->event == "Alarm" &&
                  FindEvent(Orxlib_tlb::kEventDtmgr)->event == "Dtmgr" &&
                  FindEvent(Orxlib_tlb::kEventSttdt)->event == "Sttdt",
              "the event table's dispatch ids are the event interface's");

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
    ConnectEvents();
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

    const struct {
        const char* name;
        void (TfrmOCXMain::*handler)();
    } kClicks[] = {
        {"Button2", &TfrmOCXMain::Button2Click}, {"Button3", &TfrmOCXMain::Button3Click},
        {"Button4", &TfrmOCXMain::Button4Click}, {"Button5", &TfrmOCXMain::Button5Click},
        {"Button7", &TfrmOCXMain::Button7Click},
    };
    for (const auto& click : kClicks) {
        QPushButton* button = buttons_.value(QString::fromLatin1(click.name));
        Q_ASSERT(button != nullptr);
        connect(button, &QPushButton::clicked, this, click.handler);
    }
}

void TfrmOCXMain::ConnectEvents() {
    using Orxlib_tlb::TOrx;
    connect(Orx, &TOrx::OnStart, this, &TfrmOCXMain::OrxStart);
    connect(Orx, &TOrx::OnStop, this, &TfrmOCXMain::OrxStop);
    connect(Orx, &TOrx::OnFstop, this, &TfrmOCXMain::OrxFstop);
    connect(Orx, &TOrx::OnPgset, this, &TfrmOCXMain::OrxPgset);
    connect(Orx, &TOrx::OnTmpalm, this, &TfrmOCXMain::OrxTmpalm);
    connect(Orx, &TOrx::OnAlarm, this, &TfrmOCXMain::OrxAlarm);
    connect(Orx, &TOrx::OnDisplay, this, &TfrmOCXMain::OrxDisplay);
    connect(Orx, &TOrx::OnDtmgr, this, &TfrmOCXMain::OrxDtmgr);
    connect(Orx, &TOrx::OnLotend, this, &TfrmOCXMain::OrxLotend);
    connect(Orx, &TOrx::OnSttdt, this, &TfrmOCXMain::OrxSttdt);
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

// ---- event handlers --------------------------------------------------------
// Each writes the decimal text of its arguments into the edits the shared
// event table names for it.
void TfrmOCXMain::PutEvent(std::string_view event, std::initializer_list<long> values) {
    const EventEdits* row = FindEvent(event);
    Q_ASSERT(row != nullptr && static_cast<std::size_t>(row->count) == values.size());
    if (row == nullptr) return;
    std::size_t i = 0;
    for (const long value : values) {
        if (i >= static_cast<std::size_t>(row->count)) break;
        Put(row->edits[i++], value);
    }
}

void TfrmOCXMain::OrxStart(short dt) {
    PutEvent("Start", {dt});
}
void TfrmOCXMain::OrxStop(short dt) {
    PutEvent("Stop", {dt});
}
void TfrmOCXMain::OrxFstop(short cnt) {
    PutEvent("Fstop", {cnt});
}
void TfrmOCXMain::OrxPgset(short pg) {
    PutEvent("Pgset", {pg});
}
void TfrmOCXMain::OrxTmpalm(short dt) {
    PutEvent("Tmpalm", {dt});
}
void TfrmOCXMain::OrxAlarm(short kind, short unit, short num, LONG dt, LONG add) {
    PutEvent("Alarm", {kind, unit, num, dt, add});
}
void TfrmOCXMain::OrxDisplay(short typ, short pg, short fld, short sw, LONG dt, LONG add) {
    PutEvent("Display", {typ, pg, fld, sw, dt, add});
}
void TfrmOCXMain::OrxDtmgr(LONG typ, LONG kind, LONG num, LONG dt, LONG add) {
    PutEvent("Dtmgr", {typ, kind, num, dt, add});
}
void TfrmOCXMain::OrxLotend(short dt, short cnt, short max) {
    PutEvent("Lotend", {dt, cnt, max});
}
void TfrmOCXMain::OrxSttdt(short kind, short num, LONG lotd, LONG acmd) {
    PutEvent("Sttdt", {kind, num, lotd, acmd});
}

// ---- button handlers -------------------------------------------------------
void TfrmOCXMain::Button2Click() {
    const HRESULT hr = Orx->AboutBox();
    if (FAILED(hr)) ShowCallError("AboutBox", hr);
}

void TfrmOCXMain::Button3Click() {
    // An empty work string (the request lays out no data) and the first of
    // an array of shorts by reference, with the room the type library asks
    // for; the first temperature is shown.
    const ButtonAction& action = ActionOf(Member::TempdtRequestCall);
    Orxlib_tlb::OrxBstr buf(u"");
    std::array<short, kTempdtRoom> dt{};
    const auto result = Orx->TempdtRequestCall(buf.Ref(), dt.data(), 0);
    if (!result.ok()) {
        ShowCallError("TempdtRequestCall", result.hr);
        return;
    }
    Put(action.shows[0], dt[0]);
    Put(action.shows[1], result.value);
}

void TfrmOCXMain::Button7Click() {
    const ButtonAction& action = ActionOf(Member::DtmgrFuncCall);
    const auto param = TempNumber(action.lo, action.hi);
    if (!param) return;
    const auto result = Orx->DtmgrFuncCall(static_cast<LONG>(*param));
    if (!result.ok()) {
        ShowCallError("DtmgrFuncCall", result.hr);
        return;
    }
    Put(action.shows[0], result.value);
}

void TfrmOCXMain::Button4Click() {
    const ButtonAction& action = ActionOf(Member::PageGetCall);
    const auto sw = TempNumber(action.lo, action.hi);
    if (!sw) return;
    const auto result = Orx->PageGetCall(static_cast<short>(*sw));
    if (!result.ok()) {
        ShowCallError("PageGetCall", result.hr);
        return;
    }
    Put(action.shows[0], result.value);
}

void TfrmOCXMain::Button5Click() {
    const ButtonAction& action = ActionOf(Member::PageMemCall);
    const auto sw = TempNumber(action.lo, action.hi);
    if (!sw) return;
    const auto result = Orx->PageMemCall(static_cast<short>(*sw));
    if (!result.ok()) {
        ShowCallError("PageMemCall", result.hr);
        return;
    }
    Put(action.shows[0], result.value);
}

std::optional<long> TfrmOCXMain::TempNumber(long lo, long hi) {
    const QString text = edits_.value(ToQString(kArgumentEdit))->text();
    const Argument argument = ParseArgument(text.toStdString(), lo, hi);
    if (!argument.value) ShowError(QString::fromStdString(argument.error));
    return argument.value;
}

void TfrmOCXMain::ShowCallError(const char* member, HRESULT hr) {
    ShowError(QStringLiteral("%1 failed: %2").arg(QLatin1String(member), HresultText(hr)));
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
