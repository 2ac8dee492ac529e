#pragma once
// The seams through which tests, benchmarks and fuzz targets run the program without
// its surroundings: a server on loopback in place of the web, scratch folders in place
// of the program and settings folders, answers in place of modal boxes. The program
// itself never calls them.
//
// Each is defined in the layer it reaches into, in a file that includes this header so
// that the two cannot drift apart; the one exception to the layering (ARCHITECTURE.md).
// It only declares them, with nothing but QtCore and the standard library in it, so
// that a test of the windowless layers, and every layer, can include it. A seam of
// the controls or the windows is then declared there but never linked.

#include <QString>

#include <functional>

class QSoundEffect;
struct FileDialogRequest;

// ---- base --------------------------------------------------------------------------

// Points the program folder (AppPath) at another folder; an empty one restores it.
void SetAppPathForTests(const QString& folder);

// Points the per-user and the machine-wide settings store at other folders. An empty
// folder restores the system's one. Values still waiting for the old per-user folder
// are dropped.
void SetSettingsFoldersForTests(const QString& userFolder, const QString& machineFolder);
// Rewrites of per-user settings files since the program started.
long UserSettingsFileWrites();
// Waits until the writer thread has written what it was asked to write (values that
// only wait for their time stay waiting).
void WaitForUserSettingsWrites();
// While on, work done in time slices (SlicedYield, a body's inflate) takes a turn at
// every point where it may, however quickly it went, so that a test sees the same
// turns on any machine; off restores the time slices.
void SetTurnAtEveryPointForTests(bool on);

// ---- scan --------------------------------------------------------------------------

// (The engine's own seam, ScanEngine::SetStateForTests in scan/scan_engine.h, is a member:
// it sets state only the engine may change.)

// Sends every connection to host:port from now on; an empty host clears the override.
// Requests still name the host they were made for.
void SetEndpointOverrideForTests(const QString& host, quint16 port);
// The host the last ResolveEndpoint was asked for, before the override.
QString LastHostResolvedForTests();
// Runs at every turn of the event loop the scan takes between two pieces of a long
// step on a big page, with the step's name: "inflate", "decode", "hints", "hrefs",
// "page file", "line breaks", "flat file", "lines", "markers". While one is set, every
// piece but the inflate's ends with such a turn, however quickly it went; an empty
// function restores the time slices.
void SetPageStepHookForTests(std::function<void(const char* step)> hook);

// ---- projects ----------------------------------------------------------------------

// Runs each time the project reader takes up a line, with the line's number (from 1):
// after the line is found, before the turn the reader takes at the start of each line
// after the first. An empty function removes it.
void SetProjectLineHookForTests(std::function<void(int line)> hook);

// ---- controls ----------------------------------------------------------------------

// While set, MsgBox shows nothing and returns what the handler returns; it receives
// the text, the buttons and the title as shown (the application's name for an empty
// one). An empty function restores the box.
void SetMsgBoxHandlerForTests(std::function<int(const QString& text, int buttons, const QString& title)> handler);

// While set, no file dialog is shown and the handler's answer is returned.
void SetFileDialogHandlerForTests(std::function<QString(const FileDialogRequest&)> handler);

// What PlaySound was asked for, so that a test can check which sound a step requested
// without listening for it.
QString LastSoundRequested(); // the path of the last call, as given
int SoundRequestCount();      // calls since start or the last reset
int DefaultSoundCount();      // times the default sound stood in for a file
void ResetSoundRequestsForTests(); // clears the three above
// The one effect object that plays the files (null before the first playable file).
QSoundEffect* SoundEffectForTests();

// ---- windows -----------------------------------------------------------------------

// What ends the program when the browser window closes with bExitPending set;
// QCoreApplication::quit() unless a test sets its own. An empty function restores it.
void SetEndProgramHookForTests(std::function<void()> hook);
