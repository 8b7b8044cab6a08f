// ids.h: the control module's fixed identifiers. Hosting programs and the
// registry depend on every one of them.
#pragma once

#include <cstdint>

inline constexpr char kOrxCtrlProgId[] = "ORX.OrxCtrl.1";
inline constexpr char kOrxCtrlClsid[] = "{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}";
inline constexpr char kOrxPropPageProgId[] = "ORX.OrxPropPage.1";
inline constexpr char kOrxPropPageClsid[] = "{8958A1E3-CE80-11D1-90F7-0000E20D9C03}";
inline constexpr char kOrxLibId[] = "{8958A1E0-CE80-11D1-90F7-0000E20D9C03}";
inline constexpr char kOrxLibName[] = "ORXLib";
inline constexpr char kOrxLibHelp[] = "orx OLE Control module";
inline constexpr std::uint16_t kOrxLibMajor = 1;
inline constexpr std::uint16_t kOrxLibMinor = 0;
inline constexpr char kDOrxIid[] = "{8958A1E1-CE80-11D1-90F7-0000E20D9C03}";
inline constexpr char kDOrxEventsIid[] = "{8958A1E2-CE80-11D1-90F7-0000E20D9C03}";
inline constexpr char kOrxCoclassName[] = "Orx";
inline constexpr char kOrxCtrlTypeName[] = "Orx Control";
inline constexpr char kOrxPropPageTypeName[] = "Orx Property Page";
// Recompose on resize, can't link inside, inside-out, activate when visible,
// invisible at run time, set client site first.
inline constexpr std::uint32_t kOrxMiscStatus = 0x20591;
inline constexpr int kOrxToolboxBitmap = 1;
// The icon resource the control shows on its form while the form is designed.
inline constexpr int kOrxIcon = 1;
inline constexpr char kOrxModuleVersion[] = "1.0.0.1";
inline constexpr char kOrxModuleDescription[] = "orx OLE Control Module";

static_assert(kOrxMiscStatus == 132497);
