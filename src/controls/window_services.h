#pragma once
// Window drawing and stacking services shared by the windows.

#include <functional>

class QObject;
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

// The window a modal box or dialog opens over: the active modal box when there is
// one, otherwise the window the user is working in (the active one) when it is
// the program's, otherwise the window asked for.
QWidget* DialogOwner(QWidget* requested);

// Readies a modal box or dialog before it is shown: a title bar with a close
// button and no minimise or maximise buttons, and, while another of the
// program's windows stays on top of all windows (the help window), on top too,
// so that it never opens beneath that window.
void PrepareDialogWindow(QWidget* dialog);

// Runs the event loop while `busy` says so, for at most limitMs, asking `busy`
// every pollMs; a destroyed `watched` (when given) ends the wait at once. True when
// `busy` turned false, false on the time limit or when `watched` went away.
// Meant for short waits on another window, instead of spinning on processEvents.
bool WaitWhile(const std::function<bool()>& busy, QObject* watched, int limitMs, int pollMs = 50);
