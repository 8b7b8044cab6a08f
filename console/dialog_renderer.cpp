// dialog_renderer.cpp: Qt dialogs from dialog descriptions.
#include "console/dialog_renderer.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orxconsole {
namespace {

// A dialog whose window close answers IDCANCEL.
class DescribedDialog final : public QDialog {
  public:
    using QDialog::QDialog;
    // QDialog routes both Escape and the window's close button through reject(), whose default
    // result is 0. Overriding it makes both give the same id as a Cancel button.
    void reject() override { done(IDCANCEL); }
};

// Converts dialog units of a font to pixels: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its height.
struct DialogUnits {
    int baseX;  // average character width, pixels
    int baseY;  // character height, pixels

    // Adding half the divisor rounds to the nearest pixel. With baseX 7, 10 units give (70 + 2) /
    // 4 = 18, where plain division would give 17.
    [[nodiscard]] int X(int units) const { return (units * baseX + 2) / 4; }
    // The same rounding with eighths: with baseY 13, 14 units give (182 + 4) / 8 = 23.
    [[nodiscard]] int Y(int units) const { return (units * baseY + 4) / 8; }
};

DialogUnits UnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int width52 = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average letter width, so adding 1 before halving rounds it:
    // 338 pixels give 13, then 14 / 2 = 7. The lower bound of 1 keeps controls from collapsing to
    // nothing when a font reports no size.
    return DialogUnits{std::max(1, (width52 / 26 + 1) / 2), std::max(1, fm.height())};
}

// Falls back to the system's general font when the named face is not installed or no name is
// given. A point size of zero or less keeps the chosen font's own size.
QFont FontOf(const OrxDialogTemplate& d) {
    const QString face = QString::fromUtf8(d.fontName != nullptr ? d.fontName : "");
    QFont font = QFontDatabase::families().contains(face)
                     ? QFont(face)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (d.fontPoints > 0) font.setPointSize(d.fontPoints);
    return font;
}

// The controls of a description, placed on `surface` in its dialog units.
void PlaceControls(const OrxDialogTemplate& d, QWidget* surface, QDialog* dialog,
                   const DialogUnits& du) {
    // A null control array counts as no controls, whatever controlCount says.
    for (int i = 0; i < d.controlCount && d.controls != nullptr; ++i) {
        const OrxDialogControl& c = d.controls[i];
        const QRect rect(du.X(c.x), du.Y(c.y), du.X(c.width), du.Y(c.height));
        const QString text = QString::fromUtf8(c.text != nullptr ? c.text : "");
        switch (c.kind) {
            case ORX_DLGCTL_STATIC: {
                auto* label = new QLabel(text, surface);
                label->setGeometry(rect);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                break;
            }
            case ORX_DLGCTL_ICON: {
                auto* icon = new QLabel(surface);
                icon->setGeometry(rect);
                const QIcon source = surface->style()->standardIcon(QStyle::SP_ComputerIcon);
                // The control's own text is not used: each icon control shows the style's computer
                // icon, fitted to the rectangle.
                icon->setPixmap(source.pixmap(rect.size()));
                break;
            }
            case ORX_DLGCTL_BUTTON:
            case ORX_DLGCTL_DEFBUTTON: {
                auto* button = new QPushButton(text, surface);
                button->setGeometry(rect);
                button->setDefault(c.kind == ORX_DLGCTL_DEFBUTTON);
                // Push buttons inside a QDialog are auto-default unless told otherwise, so Enter
                // could press an ordinary button. Turning this off leaves Enter to the described
                // default button.
                button->setAutoDefault(c.kind == ORX_DLGCTL_DEFBUTTON);
                const int id = c.id;
                QObject::connect(button, &QPushButton::clicked, dialog,
                                 [dialog, id] { dialog->done(id); });
                break;
            }
            default:
                break;  // a kind this renderer does not know is left out
        }
    }
}

struct RendererState {
    // Becomes null by itself when the widget is destroyed, so Render then falls back to the active
    // window instead of using a dead pointer.
    QPointer<QWidget> owner;
    DialogObserver observer;
};
// Owned here and also registered as the renderer's context, so it must live as long as the
// registration.
RendererState* gState = nullptr;  // GUI thread only

// Blocks until the dialog closes and returns the id passed to done(), or -1 when there is nothing
// to render. The native owner handle is ignored in favour of the Qt parent.
int Render(const OrxDialogTemplate* description, HWND /*owner*/, void* context) {
    auto* state = static_cast<RendererState*>(context);
    if (description == nullptr || state == nullptr) return -1;
    QWidget* parent = state->owner ? state->owner.data() : QApplication::activeWindow();
    std::unique_ptr<QDialog> dialog = BuildDialog(*description, parent);
    // A zero timer fires only once exec() below runs its event loop. The dialog is the timer's
    // context, so the call is dropped if the dialog goes first. The observer is copied, so
    // replacing it meanwhile does not affect this dialog; the description pointer holds because
    // this function has not returned yet.
    if (state->observer) {
        // Runs inside the dialog's own modal loop.
        QTimer::singleShot(0, dialog.get(),
                           [observer = state->observer, d = dialog.get(), description] {
                               observer(*d, *description);
                           });
    }
    return dialog->exec();
}

}  // namespace

std::unique_ptr<QDialog> BuildDialog(const OrxDialogTemplate& d, QWidget* parent) {
    auto dialog = std::make_unique<DescribedDialog>(parent);
    const QFont font = FontOf(d);
    dialog->setFont(font);
    // Measured from the same font the dialog uses, so the controls scale with their text.
    const DialogUnits du = UnitsOf(font);
    const QSize client(du.X(d.width), du.Y(d.height));
    const QString caption = QString::fromUtf8(d.caption != nullptr ? d.caption : "");

    if (d.kind == ORX_DLG_PROPERTY_PAGE) {
        // A frame with the page as its only tab, and OK / Cancel below.
        dialog->setWindowTitle(QStringLiteral("Properties"));
        auto* layout = new QVBoxLayout(dialog.get());
        auto* tabs = new QTabWidget(dialog.get());
        auto* page = new QWidget;
        // The described size applies to the page alone; the tabs and button row add to it.
        page->setFixedSize(client);
        // The tab widget takes ownership of the page, which was created without a parent.
        tabs->addTab(page, caption);
        layout->addWidget(tabs);
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog.get());
        QDialog* raw = dialog.get();
        QObject::connect(buttons, &QDialogButtonBox::accepted, raw, [raw] { raw->done(IDOK); });
        QObject::connect(buttons, &QDialogButtonBox::rejected, raw, [raw] { raw->done(IDCANCEL); });
        layout->addWidget(buttons);
        PlaceControls(d, page, raw, du);
        // Locks the dialog to the size its layout asks for, as setFixedSize does in the other
        // branch.
        dialog->layout()->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        dialog->setWindowTitle(caption);
        dialog->setFixedSize(client);
        PlaceControls(d, dialog.get(), dialog.get(), du);
    }
    dialog->setObjectName(QStringLiteral("OrxDialog%1").arg(d.templateId));
    return dialog;
}

void InstallDialogRenderer(QWidget* owner, DialogObserver observer) {
    // Frees the previous state first, so installing twice does not leak it.
    RemoveDialogRenderer();
    gState = new RendererState{owner, std::move(observer)};
    OrxSetDialogRenderer(&Render, gState);
}

void SetDialogObserver(DialogObserver observer) {
    // Without an installed renderer the observer is simply discarded.
    if (gState != nullptr) gState->observer = std::move(observer);
}

void RemoveDialogRenderer() {
    if (gState == nullptr) return;
    // Unregister before deleting, so the registered context never points to freed memory.
    OrxSetDialogRenderer(nullptr, nullptr);
    delete gState;
    gState = nullptr;
}

}  // namespace orxconsole
