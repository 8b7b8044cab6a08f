// tour.h: the Win32 console's tour (OrxConsole --tour DIR).
#pragma once

#include <string>

namespace orxconsole::win32 {

// Presses every button of the third sheet in the table's order, prints what
// each edit shows and the form's title as "name: text" lines, saves a
// picture of each sheet as DIR\sheet-N.bmp and of the About box as
// DIR\about.bmp. With the link up, first waits for the handler's
// announcement. Returns 0, or 1 when a picture could not be written.
int RunTour(const std::string& dir, bool linked);

}  // namespace orxconsole::win32
