#include "base/services.h"
#include "app/test_hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Writes `bytes` whole, at offset `at` or, when `at` is negative, at the file's
// position. Returns how many bytes went out: fewer only when a write failed, with
// errno telling why (ENOSPC when the disk took nothing).
size_t WriteAll(int fd, QByteArrayView bytes, off_t at = -1)
{
    const size_t size = size_t(bytes.size());
    size_t done = 0;
    while (done < size) {
        const ssize_t n = at < 0 ? ::write(fd, bytes.data() + done, size - done)
                                 : ::pwrite(fd, bytes.data() + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += size_t(n);
    }
    return done;
}

} // namespace

static QString& AppPathOverride()
{
    static QString folder;
    return folder;
}

QString AppPath()
{
    if (!AppPathOverride().isEmpty())
        return AppPathOverride();
    return QCoreApplication::applicationDirPath();
}

// A test seam, declared in app/test_hooks.h.
void SetAppPathForTests(const QString& folder) { AppPathOverride() = folder; }

QString FileNameFromPath(const QString& path)
{
    const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

bool FileExists(const QString& path)
{
    const QString name = FileNameFromPath(path);
    if (name.isEmpty())
        return false;
    // The exact name is the common case (page saving asks for one name after
    // another); answer it without listing a folder that may hold thousands.
    const QFileInfo exact(path);
    if (exact.isFile() && !exact.isHidden())
        return true;
    QString folder = path.left(path.size() - name.size());
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    // Filters keep folders, hidden and system entries out, as a plain file listing would.
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool ReplaceFileFrom(const QString& path, const FileChunkSource& source, FileWriteFailure* failure)
{
    const auto fail = [failure](QFileDevice::FileError step, int number) {
        if (failure)
            *failure = {step, qt_error_string(number)};
        return false;
    };
    const QString name = FileNameFromPath(path);
    if (name.isEmpty())
        return fail(QFileDevice::OpenError, ENOENT);

    // O_EXCL makes the new name ours alone; O_NOFOLLOW and O_NONBLOCK keep a link
    // or pipe that appeared under that name from being followed or waited on.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = QFile::encodeName(path.left(path.size() - name.size()) + QLatin1Char('.') + name
                                      + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                       QLatin1Char('0')));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(QFileDevice::OpenError, errno);
    }
    if (fd < 0)
        return fail(QFileDevice::OpenError, EEXIST);
    const auto drop = [&](QFileDevice::FileError step, int number) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        return fail(step, number);
    };

    QByteArray chunk;
    for (;;) {
        chunk.clear();
        if (!source(chunk))
            return drop(QFileDevice::ReadError, EIO);
        if (chunk.isEmpty())
            break;
        if (WriteAll(fd, chunk) < size_t(chunk.size()))
            return drop(QFileDevice::WriteError, errno);
    }
    // On the disk before the name points at it: a crash then leaves the old file or
    // the new one, never an empty one.
    if (::fsync(fd) != 0)
        return drop(QFileDevice::WriteError, errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return drop(QFileDevice::WriteError, errno);
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        return drop(QFileDevice::RenameError, errno);
    return true;
}

bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* error)
{
    bool given = false;
    FileWriteFailure failure;
    const bool ok = ReplaceFileFrom(
        path,
        [&](QByteArray& chunk) {
            if (!given)
                chunk = bytes;
            given = true;
            return true;
        },
        &failure);
    if (!ok && error)
        *error = failure.reason;
    return ok;
}

bool AppendToFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return ReplaceFileContents(path, bytes);
    }
    const bool ok = WriteAll(fd, bytes) == size_t(bytes.size());
    return ::close(fd) == 0 && ok;
}

namespace {

// A scratch file stays open from write to write: opening and closing it cost more
// than the write. The descriptor is written through only while the name still leads to
// the very file it holds, as a regular file with one name.
struct KeptPageFile {
    QByteArray path;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};
thread_local KeptPageFile keptPageFiles[2]; // the scan's page file and flat file
thread_local int nextKeptPageFile = 0;

void CloseKept(KeptPageFile& kept)
{
    if (kept.fd >= 0)
        ::close(kept.fd);
    kept = KeptPageFile();
}

// The descriptor to write `path` through and the file's present size; -1 when the
// file can be neither opened nor created.
int PageFileDescriptor(const QByteArray& path, off_t& size)
{
    KeptPageFile* slot = nullptr;
    for (KeptPageFile& kept : keptPageFiles) {
        if (kept.fd >= 0 && kept.path == path)
            slot = &kept;
    }
    struct stat st {};
    if (slot) {
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
            st.st_dev == slot->dev && st.st_ino == slot->ino) {
            size = st.st_size;
            return slot->fd;
        }
        CloseKept(*slot); // replaced, linked or gone: opened anew below
    } else {
        slot = &keptPageFiles[nextKeptPageFile];
        nextKeptPageFile = (nextKeptPageFile + 1) % 2;
        CloseKept(*slot);
    }

    // O_NONBLOCK: a pipe in the file's place must not hold the caller up.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ::unlink(path.constData());
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
    }
    slot->path = path;
    slot->fd = fd;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    size = st.st_size;
    return fd;
}

} // namespace

void OverwriteScratchFile(const QString& path, QByteArrayView bytes)
{
    off_t before = 0;
    const int fd = PageFileDescriptor(QFile::encodeName(path), before);
    if (fd < 0)
        return;
    const size_t done = WriteAll(fd, bytes, 0);
    // A plain truncation to nothing first is no way out: ext4 writes such a file out
    // at close.
    if (before > off_t(done))
        (void)::ftruncate(fd, off_t(done));
}

void CloseScratchFiles()
{
    for (KeptPageFile& kept : keptPageFiles)
        CloseKept(kept);
}

FileChunkSource ChunksOf(QFile& in)
{
    return [&in](QByteArray& chunk) {
        chunk = in.read(1 << 16);
        // An empty read is the end, or an error; never loop on it.
        return !chunk.isEmpty() || in.error() == QFileDevice::NoError;
    };
}

bool CopyFileQuiet(const QString& source, const QString& destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return ReplaceFileFrom(destination, ChunksOf(in));
}
