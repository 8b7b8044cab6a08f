// result_text.h: what a panel result code means, in one table.
//
// PrmtSetCall, PageSetCall and PageFncCall answer small integer codes: the
// panel's own (0 accepted, -1 kept in the control, 1 type, 2 level, 3 and 4
// limits, 13 no text or no link, 14 no request flag or no reply) and, from
// 16 on, the reasons of a page's check, enter or key routine, which differ by
// page (19 is "enter it again" on the password page and "two places" on the
// sort pages). The page browser shows every answer as "code: meaning".
#pragma once

#include <QString>

#include <cstdint>

namespace orxconsole {

// "3: below the minimum 0..99"; `limits` ("0..99", may be empty) is named in
// the meaning of 3 and 4.
[[nodiscard]] QString ResultText(std::int16_t page, long code, const QString& limits = {});

// The meaning alone, without the code.
[[nodiscard]] QString ResultMeaning(std::int16_t page, long code, const QString& limits = {});

}  // namespace orxconsole
