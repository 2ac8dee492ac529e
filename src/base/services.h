#pragma once
// Small file services and the program folder.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

// The program folder: where the executable lives, unless a test pointed it elsewhere
// (SetAppPathForTests, app/test_hooks.h).
QString AppPath();

// The file name part of a path: the text after the last "\" or "/".
QString FileNameFromPath(const QString& path);

// True for an existing normal file (not a folder, not hidden); the name part
// compares ignoring case, so "A.TXT" finds "a.txt".
bool FileExists(const QString& path);

// Copies a file over the destination. Reports whether it worked; a failure
// leaves the destination as it was.
bool CopyFileQuiet(const QString& source, const QString& destination);

// Why a file could not be written: the step that failed (OpenError for the new file,
// WriteError, RenameError) and the system's words for it.
struct FileWriteFailure {
    QFileDevice::FileError step = QFileDevice::NoError;
    QString reason;
};

// Gives the next piece of the new contents in `chunk`, an empty one at the end;
// false when the source failed (the writer then stops and leaves the old file).
using FileChunkSource = std::function<bool(QByteArray& chunk)>;

// Every file the program writes goes through here. The new contents are written into
// a new file beside `path` and renamed over its entry, so a failure leaves the old
// file whole, and whatever the entry was (a symbolic link, a pipe, a device) is
// replaced by a regular file without being opened or followed.
bool ReplaceFileFrom(const QString& path, const FileChunkSource& source, FileWriteFailure* failure = nullptr);

// The same for contents already in memory; on failure *error says why.
bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Adds `bytes` at the end of the regular file at `path`, creating it when missing.
// Whatever else stands under that name (a link, a pipe, a device) is not followed or
// opened for the write: it is replaced by a new file holding only `bytes`.
bool AppendToFile(const QString& path, const QByteArray& bytes);

// Reads `in` piece by piece for ReplaceFileFrom.
FileChunkSource ChunksOf(QFile& in);

// The one writer that does not replace: a scratch file the program rewrites many times
// a second (the scan's page files) is written over in place, as creating and deleting
// files costs the file system far more than writing into one. It is not atomic: a
// failure may leave it half written, and nobody is told. Only a regular file with one
// name is written over; anything else under that name (a link, a file under more
// names, a pipe) is deleted first and a new file made, so nothing outside its folder
// changes. The last two files written stay open (in each thread) while their names
// still lead to them.
void OverwriteScratchFile(const QString& path, QByteArrayView bytes);
// Closes the scratch files OverwriteScratchFile keeps open in this thread.
void CloseScratchFiles();
