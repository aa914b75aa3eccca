// The viewer's window on the screen, installed as the spool viewer's host by a runtime that
// has one (a headless runtime leaves the host empty and shows no spool).
#pragma once

namespace qel {

void InstallSpoolViewerWindow();

}  // namespace qel
