#pragma once
// Small file services and the program folder.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

#include "base/yield.h"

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

// For a path the user chose in a save dialog: the same replacement, made where the
// user's own things lead. A symbolic link to a regular file (or to nothing yet) is
// followed and the file at its end replaced, the link kept; an existing file keeps its
// permission bits, and one the user may not write is refused (EACCES, EROFS) before
// anything is written, as is a chain of links that cannot be read to its end (a loop,
// a link whose text the system will not give) with the system's reason. A link to
// anything else, a pipe or a device is replaced as ReplaceFileFrom does.
bool SaveUserFileFrom(const QString& path, const FileChunkSource& source, FileWriteFailure* failure = nullptr);
bool SaveUserFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Adds `bytes` at the end of the regular file at `path`, creating it when missing.
// Whatever else stands under that name (a link, a pipe, a device) is not followed or
// opened for the write: it is replaced by a new file holding only `bytes`.
bool AppendToFile(const QString& path, const QByteArray& bytes);

// Reads `in` piece by piece for ReplaceFileFrom.
FileChunkSource ChunksOf(QFile& in);

// A file the user hands the program to read (a project, a site list) is read up to
// this bound; no real one comes near it.
inline constexpr qint64 kMaxInputFileBytes = qint64(50) << 20;

struct InputFile {
    bool ok = false;    // bytes hold the file, or its first maxBytes
    QString error;      // why not: the system's words, or what the entry is instead
    QByteArray bytes;
    bool more = false;  // the file is longer than maxBytes
    bool stopped = false; // the yield said stop; nothing was kept
};

// Reads a regular file the user chose, following links. A folder, pipe, device or
// socket is refused without being waited on. With wholeOnly a file longer than
// maxBytes is not read at all (ok false, more true); otherwise its first maxBytes are
// given. The yield runs between pieces.
InputFile ReadInputFile(const QString& path, qint64 maxBytes, bool wholeOnly, const AutomationYield& yield = {});

// A file of the program folder (the report) opened for reading only when the name is a
// regular file with one name, as the writers here require: not through a link, and not
// a pipe or device. False leaves `file` closed.
bool OpenProgramFile(const QString& path, QFile& file);

// The one writer that does not replace: a scratch file the program rewrites many times
// a second (the scan's page files) is written over in place, as creating and deleting
// files costs the file system far more than writing into one. It is not atomic: a
// failure may leave it half written, and nobody is told. Only a regular file with one
// name is written over; anything else under that name (a link, a file under more
// names, a pipe) is deleted first and a new file made, so nothing outside its folder
// changes. The last two files written stay open (in each thread) while their names
// still lead to them.
void OverwriteScratchFile(const QString& path, QByteArrayView bytes);
// The same write in pieces, for a file big enough to hold the window up: each write()
// goes on where the last ended, and finish() cuts off what an older, longer file left
// behind it. Between two pieces the file holds the new start and the old rest. After a
// piece that could not be written whole nothing more is written.
class ScratchFileWriter {
public:
    explicit ScratchFileWriter(const QString& path);
    void write(QByteArrayView piece);
    void finish();

private:
    QByteArray m_path;
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_noFile = false; // neither opened nor created: nothing to cut either
};
// The same, written kLongTextChars bytes at a time with the yield after each slice;
// false once it says stop, the file then holding part of the bytes.
bool OverwriteScratchFile(const QString& path, QByteArrayView bytes, const AutomationYield& between);
// Closes the scratch files OverwriteScratchFile keeps open in this thread.
void CloseScratchFiles();
