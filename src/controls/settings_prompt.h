#pragma once
// The window side of the machine-wide settings store: asks the "Permission Denied"
// question with the program's message box.

class QWidget;
class QString;

// Shows the "Permission Denied" box (Abort, Retry, Ignore; no icon) with the text
// and returns the button chosen as a PermissionDeniedAnswer.
int AskPermissionDenied(QWidget* parent, const QString& text);

// Makes the machine-wide store ask through AskPermissionDenied, with the box owned
// by `parent` while that window exists. Call once the main window is created.
void InstallPermissionDeniedPrompt(QWidget* parent);
