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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>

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

namespace {

// Writes the new contents beside `path` and renames them over it. `mode`, when given,
// becomes the new file's permission bits and `group` its group (when the user may).
bool ReplaceAt(const QString& path, const FileChunkSource& source, FileWriteFailure* failure,
               std::optional<mode_t> mode = std::nullopt, gid_t group = gid_t(-1))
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
    // The group first: changing it may clear bits the mode then sets again.
    if (group != gid_t(-1))
        (void)::fchown(fd, uid_t(-1), group);
    if (mode && ::fchmod(fd, *mode) != 0)
        return drop(QFileDevice::PermissionsError, errno);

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

// `bytes` as the one piece of a file.
FileChunkSource OneChunk(const QByteArray& bytes)
{
    return [&bytes, given = false](QByteArray& chunk) mutable {
        if (!given)
            chunk = bytes;
        given = true;
        return true;
    };
}

// Where a save to the user's `path` lands: the end of its links when that is a regular
// file or nothing yet, else the path itself.
struct UserTarget {
    QString path;
    std::optional<mode_t> mode; // an existing file's permission bits
    gid_t group = gid_t(-1);
    int refused = 0;            // errno when the file may not be written
};

UserTarget ResolveUserTarget(const QString& path)
{
    QString at = path;
    struct stat st {};
    for (int hops = 0;; ++hops) {
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            return {at, std::nullopt}; // nothing there yet (a link's end included), or failing as the write will
        if (!S_ISLNK(st.st_mode))
            break;
        if (hops == 40)
            return {path, std::nullopt, gid_t(-1), ELOOP};
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(QFile::encodeName(at).constData(), buffer, sizeof buffer);
        // Without the link's text its end is unknown: saving at `path` would put a plain
        // file where the user keeps a link.
        if (n <= 0)
            return {path, std::nullopt, gid_t(-1), n < 0 ? errno : ENOENT};
        if (size_t(n) >= sizeof buffer)
            return {path, std::nullopt, gid_t(-1), ENAMETOOLONG};
        const QString next = QFile::decodeName(QByteArray(buffer, n));
        at = next.startsWith(QLatin1Char('/')) ? next : at.left(at.lastIndexOf(QLatin1Char('/')) + 1) + next;
    }
    if (!S_ISREG(st.st_mode))
        return {path, std::nullopt};
    if (::faccessat(AT_FDCWD, QFile::encodeName(at).constData(), W_OK, AT_EACCESS) != 0)
        return {at, std::nullopt, gid_t(-1), errno};
    return {at, mode_t(st.st_mode & 0777), st.st_gid};
}

} // namespace

bool ReplaceFileFrom(const QString& path, const FileChunkSource& source, FileWriteFailure* failure)
{
    return ReplaceAt(path, source, failure);
}

bool SaveUserFileFrom(const QString& path, const FileChunkSource& source, FileWriteFailure* failure)
{
    const UserTarget target = ResolveUserTarget(path);
    if (target.refused) {
        if (failure)
            *failure = {QFileDevice::OpenError, qt_error_string(target.refused)};
        return false;
    }
    return ReplaceAt(target.path, source, failure, target.mode, target.group);
}

bool SaveUserFile(const QString& path, const QByteArray& bytes, QString* error)
{
    FileWriteFailure failure;
    const bool ok = SaveUserFileFrom(path, OneChunk(bytes), &failure);
    if (!ok && error)
        *error = failure.reason;
    return ok;
}

bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* error)
{
    FileWriteFailure failure;
    const bool ok = ReplaceFileFrom(path, OneChunk(bytes), &failure);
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

ScratchFileWriter::ScratchFileWriter(const QString& path) : m_path(QFile::encodeName(path)) {}

void ScratchFileWriter::write(QByteArrayView piece)
{
    if (m_failed)
        return;
    off_t before = 0;
    const int fd = PageFileDescriptor(m_path, before);
    const size_t done = fd < 0 ? 0 : WriteAll(fd, piece, off_t(m_written));
    m_written += qint64(done);
    m_failed = fd < 0 || done < size_t(piece.size());
    m_noFile = fd < 0;
}

void ScratchFileWriter::finish()
{
    if (m_noFile)
        return;
    off_t before = 0;
    const int fd = PageFileDescriptor(m_path, before);
    // Cut behind the new contents, not to nothing before them: ext4 writes a file cut
    // to nothing out at close.
    if (fd >= 0 && before > off_t(m_written))
        (void)::ftruncate(fd, off_t(m_written));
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

namespace {

QString NotAFileReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

} // namespace

InputFile ReadInputFile(const QString& path, qint64 maxBytes, bool wholeOnly, const AutomationYield& yield)
{
    InputFile result;
    // O_NONBLOCK: opening a pipe must not wait for a writer before its type is seen.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = qt_error_string(errno);
        return result;
    }
    const auto finish = [fd, &result] {
        ::close(fd);
        return result;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = qt_error_string(errno);
        return finish();
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = NotAFileReason(st.st_mode);
        return finish();
    }
    if (wholeOnly && st.st_size > maxBytes) {
        result.more = true;
        return finish();
    }

    // One byte past the bound tells whether the file went on (it may have grown).
    const qint64 cap = maxBytes + 1;
    QByteArray& bytes = result.bytes;
    bytes.reserve(qsizetype(std::min<qint64>(std::max<qint64>(st.st_size, 0) + 1, cap)));
    SlicedYield slices(yield);
    while (bytes.size() < cap) {
        const qsizetype at = bytes.size();
        const qsizetype piece = qsizetype(std::min<qint64>(cap - at, kLongTextChars));
        bytes.resize(at + piece);
        const ssize_t n = ::read(fd, bytes.data() + at, size_t(piece));
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (n < 0) {
            result.error = qt_error_string(errno);
            bytes = QByteArray();
            return finish();
        }
        bytes.resize(at + n);
        if (n == 0)
            break;
        if (!slices.goOn()) {
            result.stopped = true;
            bytes = QByteArray();
            return finish();
        }
    }
    if (bytes.size() > maxBytes) {
        result.more = true;
        if (wholeOnly) {
            bytes = QByteArray();
            return finish();
        }
        bytes.truncate(qsizetype(maxBytes));
    }
    result.ok = true;
    return finish();
}

bool OpenProgramFile(const QString& path, QFile& file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
