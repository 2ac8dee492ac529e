#pragma once
// The program from start to end, apart from main() so that a test can run it as the
// program does.

// Everything main() does: the application object, the start-up window that opens the
// main window, the event loop, and the end. Returns the program's exit code. argc must
// outlive the call (the application object keeps a reference to it).
int RunLinkTally(int& argc, char** argv);

// Called before the application object exists: once every other clean-up routine has
// run (the settings' last write among them) and the windows have gone, the process
// ends with *exitCode instead of waiting for a host-name look-up the scan gave up
// (scan/net_endpoint.h). Without one nothing changes.
void EndWithoutWaitingForAbandonedLookups(const int* exitCode);
