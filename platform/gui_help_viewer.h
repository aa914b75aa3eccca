// The desktop's help viewer: pages open in the user's browser through QDesktopServices,
// compiled help files get a box saying that no viewer is available.
#pragma once

namespace qel {

// Installs the desktop viewer, unless a headless run was asked for or there is no
// QApplication; returns whether it did.
bool InstallDesktopHelp();

}  // namespace qel
