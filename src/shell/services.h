#pragma once
// Small file services and the program folder.

#include <QString>

// The program folder: where the executable lives, unless a test pointed it elsewhere.
QString AppPath();
// Test code only: point the program folder at another folder (empty restores it).
void SetAppPathForTests(const QString& folder);

// The file name part of a path: the text after the last "\" or "/".
QString FileNameFromPath(const QString& path);

// True for an existing normal file (not a folder, not hidden); the name part
// compares ignoring case, so "A.TXT" finds "a.txt".
bool FileExists(const QString& path);

// Copies a file over the destination. Reports whether it worked; a failure
// leaves the destination as it was.
bool CopyFileQuiet(const QString& source, const QString& destination);
