// module_registration.h: the installed console registers the module installed
// beside it.
#pragma once

namespace orxconsole {

// An installed console (built with ORX_CONSOLE_MODULE_PATH, the module's path
// relative to the program's folder) registers that module with orx-regsvr
// from its own folder when the class registry has no ORX or names a module
// file that is gone; one line on stderr says so. A console in the build tree,
// or one whose registry names an existing module, changes nothing.
void RegisterInstalledModule();

}  // namespace orxconsole
