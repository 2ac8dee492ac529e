#pragma once
// Window drawing and stacking services shared by the windows.

class QWidget;

// lock true: the control stops drawing (its children too) until unlocked;
// lock false: it draws again and repaints at once. A null control is ignored.
void SetRedraw(bool lock, QWidget* control);

// The update lock on a window, one window at a time for the whole program.
// lock true locks the window unless another one holds the lock; lock false
// releases whichever window holds it. Both do nothing while the window passed
// in (its top-level window) is minimised, so a lock taken and released while
// minimised never touches the window.
void LockUpdate(QWidget* window, bool lock);

// Puts the window into the always-on-top group (onTop true) or takes it out.
// Position, size, window state and visibility stay as they were.
void SetTopMost(QWidget* window, bool onTop);
