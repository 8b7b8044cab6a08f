// form_layout.h: the form's layout table lives in console/layout/, where the
// Win32 console reads it too.
#pragma once

#include "console/layout/form_layout.h"
