// The About box and the property page of the control.
#include "control/dialogs.h"

#include <array>

namespace {

// The dialogs' face name (full-width letters; the source is UTF-8).
constexpr const char* kFont = "ＭＳ Ｐゴシック";
constexpr short kFontPoints = 9;

constexpr std::array<OrxDialogControl, 4> kAboutControls{{
    {ORX_DLGCTL_ICON, -1, "", 10, 10, 20, 20},
    {ORX_DLGCTL_STATIC, -1, "Orx Control, Version 1.0", 40, 10, 170, 8},
    {ORX_DLGCTL_STATIC, -1, "IC test handler operator interface", 40, 25, 170, 8},
    {ORX_DLGCTL_DEFBUTTON, IDOK, "OK", 221, 7, 32, 14},
}};

constexpr const char* kPageText = "TODO: Orx Control のﾌﾟﾛﾊﾟﾃｨを処理するｺﾝﾄﾛｰﾙを配置";

constexpr std::array<OrxDialogControl, 1> kPageControls{{
    {ORX_DLGCTL_STATIC, -1, kPageText, 7, 25, 236, 16},
}};

// clang-format off
// Fields: template, kind, caption, width, height (dialog units), font, points, controls.
constexpr OrxDialogTemplate kAbout{1, ORX_DLG_MODAL, "About Orx Control", 260, 55, kFont,
                                   kFontPoints, static_cast<int>(kAboutControls.size()),
                                   kAboutControls.data()};
constexpr OrxDialogTemplate kPage{100, ORX_DLG_PROPERTY_PAGE, "General", 250, 62, kFont,
                                  kFontPoints, static_cast<int>(kPageControls.size()),
                                  kPageControls.data()};
// clang-format on

}  // namespace

const OrxDialogTemplate& AboutBoxDialog() {
    return kAbout;
}
const OrxDialogTemplate& PropertyPageDialog() {
    return kPage;
}

int ShowAboutBox(HWND owner) {
    return OrxShowDialog(&kAbout, owner);
}
int ShowPropertyPage(HWND owner) {
    return OrxShowDialog(&kPage, owner);
}
