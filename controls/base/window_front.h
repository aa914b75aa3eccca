// Bringing a top-level window to the front, on whatever window system the runtime shows on.
//
// Invariant: a window is restacked only on a platform that stacks windows. The offscreen and
// minimal platforms of a headless run have no stacking and warn on standard error at every
// try, which would bury what a headless run has to say.
#pragma once

class QWidget;

namespace qel::ui {

// Whether the platform the runtime shows on stacks its top-level windows.
bool PlatformStacksWindows();
// Raises `window` above the others where the platform stacks windows, and activates it.
void BringToFront(QWidget& window);

}  // namespace qel::ui
