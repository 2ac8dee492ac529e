#include "base/settings_store.h"
#include "app/test_hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text_utils.h"

namespace {

struct Folders {
    QString user;
    QString machine;
};

Folders& TestFolders()
{
    static Folders folders;
    return folders;
}

PermissionDeniedHandler& Handler()
{
    static PermissionDeniedHandler handler;
    return handler;
}

QString ProductName() { return QStringLiteral(LT_PRODUCT_NAME); }

// The store's file. Each call opens it afresh: nothing of a store is kept between
// calls, so a change made by another program is seen at the next read.
std::unique_ptr<QSettings> OpenStore(QSettings::Scope scope, const QString& company, const QString& app)
{
    const QString& folder = scope == QSettings::UserScope ? TestFolders().user : TestFolders().machine;
    if (folder.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, scope, company, app);
    return std::make_unique<QSettings>(folder + QLatin1Char('/') + company + QLatin1Char('/') + app
                                           + QStringLiteral(".ini"),
                                       QSettings::IniFormat);
}

std::unique_ptr<QSettings> OpenUserStore(const QString& AppName)
{
    return OpenStore(QSettings::UserScope, QStringLiteral(LT_COMPANY_NAME), AppName);
}

std::unique_ptr<QSettings> OpenMachineStore(const QString& AppName)
{
    return OpenStore(QSettings::SystemScope, TrimBlanks(QStringLiteral(LT_COMPANY_NAME)), TrimBlanks(AppName));
}

// Value type codes as the registry would report them: only a plain text is a string.
int RegTypeOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return RegTypeString;
    case QMetaType::QStringList:
        return RegTypeMultiString;
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
        return RegTypeNumber;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return RegTypeNumber64;
    default:
        return RegTypeBinary;
    }
}

// ---- Rewriting a store's file --------------------------------------------------

// Where a rewrite of `file` lands: the end of its links, as QSettings' own rewrite goes.
QString RewriteTarget(const QString& file)
{
    QFileInfo info(file);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? QFileInfo(file).absoluteFilePath() : info.absoluteFilePath();
}

// A copy of `from` as the new file `to`, for a file system without second names.
bool CopyWhole(const QString& from, const QByteArray& to, mode_t mode)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The umask took bits off the mode: the file keeps the one it had.
    if (::fchmod(fd, mode) != 0) {
        ::close(fd);
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return ::close(fd) == 0 && done == bytes.size();
}

// What the file was to hold against what a fresh read of it found: a text must match
// exactly; another kind of value (a hand-written @Variant) only in its kind, since
// some, such as a NaN, never compare equal.
bool SameValue(const QVariant& wanted, const QVariant& found)
{
    if (wanted.typeId() != found.typeId())
        return false;
    switch (wanted.typeId()) {
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
        return wanted == found;
    default:
        return true;
    }
}

bool SameContents(QSettings& wanted, QSettings& found)
{
    QStringList keys = wanted.allKeys();
    QStringList foundKeys = found.allKeys();
    keys.sort();
    foundKeys.sort();
    if (keys != foundKeys)
        return false;
    for (const QString& key : std::as_const(keys))
        if (!SameValue(wanted.value(key), found.value(key)))
            return false;
    return true;
}

// Rewrites the INI file `file` with what `change` sets (false from it: nothing is
// written). QSettings' own rewrite takes a short write on a full disk for a whole one
// and renames the cut file over the good one, reporting success. So QSettings rewrites
// a second name of the file instead, the result is read back under a third name, and
// only a file that holds everything is synced and renamed over the old one. The bytes
// are QSettings' own, the old file stays whole on any failure.
bool RewriteIni(const QString& file, const std::function<bool(QSettings&)>& change)
{
    const QString target = RewriteTarget(file);
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray draftName = targetName + ".new";
    const QByteArray checkName = targetName + ".check";
    const QString draftPath = QFile::decodeName(draftName);
    const QString checkPath = QFile::decodeName(checkName);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // The lock QSettings takes to write the file: another program's rewrite waits.
    QLockFile lock(QFileInfo(file).absoluteFilePath() + QStringLiteral(".lock"));
    if (!lock.lock())
        return false;
    // What an interrupted rewrite left.
    ::unlink(draftName.constData());
    ::unlink(checkName.constData());

    // A second name costs no room, and QSettings still knows the file under it from the
    // last rewrite, so the old file is not parsed again.
    struct stat st {};
    if (::stat(targetName.constData(), &st) == 0) {
        if (::link(targetName.constData(), draftName.constData()) != 0
            && !CopyWhole(target, draftName, mode_t(st.st_mode & 07777))) {
            ::unlink(draftName.constData());
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }

    bool ok = false;
    {
        QSettings draft(draftPath, QSettings::IniFormat);
        if (change(draft)) {
            draft.sync();
            // Under a name QSettings holds no copy of, so that the read is of the disk.
            ok = draft.status() == QSettings::NoError && ::rename(draftName.constData(), checkName.constData()) == 0;
            if (ok) {
                QSettings check(checkPath, QSettings::IniFormat);
                ok = check.status() == QSettings::NoError && SameContents(draft, check);
            }
        }
    }
    if (ok) {
        const int fd = ::open(checkName.constData(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    ok = ok && ::rename(checkName.constData(), targetName.constData()) == 0;
    if (ok) {
        // The new name on the disk too.
        const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
    ::unlink(draftName.constData());
    ::unlink(checkName.constData());
    // QSettings keeps what it read under the third name; a read of the missing file
    // makes it forget that copy, megabytes at times.
    { QSettings forget(checkPath, QSettings::IniFormat); }
    return ok;
}

// One attempt at a machine-wide write; true once the value is on disk.
bool WriteMachineValue(const QString& AppName, const QString& Section, const QString& Key, const QString& Setting)
{
    return RewriteIni(MachineSettingsFile(AppName), [&](QSettings& store) {
        // A file that cannot be read (or parsed) would be rewritten without what it holds.
        if (store.status() != QSettings::NoError)
            return false;
        store.beginGroup(Section);
        store.setValue(Key, Setting);
        store.endGroup();
        return true;
    });
}

RegError MakeError(qint32 number, const char* description)
{
    return RegError{number, QString::fromLatin1(description)};
}

} // namespace

// ---- Per-user store ------------------------------------------------------------

// Per-user writes wait in memory and reach the file together (at FlushUserSettings, or
// later through the writer thread): a scan counts every page, and the file holds the
// Page Builder texts, megabytes at times, whose rewrite costs tens of milliseconds a
// megabyte. Reads see the waiting values and those being written.
namespace {

using Values = QMap<QString, QString>; // "section/key" -> value, in the order the file gets them
using Batch = QMap<QString, Values>;   // file -> values

struct PendingStore {
    std::mutex mutex;
    std::condition_variable wake; // the writer thread: a request, or its end
    std::condition_variable idle; // a write ended
    Batch waiting;                // saved, not yet taken by a write
    Batch writing;                // taken by the write that runs
    QMap<QString, QString> app;   // file -> application name
    bool busy = false;            // a write runs, on either thread
    bool requested = false;       // the writer thread is to write what waits
    bool urgent = false;          // ... without keeping the pace
    bool quit = false;
    bool everWritten = false;
    std::chrono::steady_clock::time_point lastWrite; // when the last write began
    std::chrono::steady_clock::duration lastTook{};  // and how long it took
    long writes = 0;                                 // files rewritten
    std::thread thread;

    // The window's thread only.
    QHash<QString, QString> fileOf; // application name -> file
    QTimer* timer = nullptr;
    bool hooked = false;
};

// Never destroyed: static destruction must not meet a writer thread still running.
PendingStore& Pending()
{
    static PendingStore* const pending = new PendingStore;
    return *pending;
}

QString PendingKey(const QString& Section, const QString& Key) { return Section + QLatin1Char('/') + Key; }

const QString& FileOf(const QString& AppName)
{
    PendingStore& p = Pending();
    // Opening the store to learn its file name reads the file: once per application.
    auto known = p.fileOf.constFind(AppName);
    if (known == p.fileOf.cend())
        known = p.fileOf.insert(AppName, UserSettingsFile(AppName));
    return *known;
}

// Writes everything waiting, with `lock` released while the files are written.
// Failed values wait again, unless newer ones came meanwhile.
bool WriteWaiting(std::unique_lock<std::mutex>& lock)
{
    PendingStore& p = Pending();
    p.requested = p.urgent = false;
    if (p.waiting.isEmpty())
        return true;
    p.busy = true;
    p.writing = std::exchange(p.waiting, {});
    p.lastWrite = std::chrono::steady_clock::now();
    p.everWritten = true;
    const Batch batch = p.writing;
    const QMap<QString, QString> apps = p.app;
    lock.unlock();
    const auto began = std::chrono::steady_clock::now();

    QList<QString> failed;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        // One atomic rewrite of the file for everything that waited.
        const bool written = RewriteIni(it.key(), [&](QSettings& store) {
            for (auto v = it->cbegin(); v != it->cend(); ++v)
                store.setValue(v.key(), v.value());
            return true;
        });
        if (!written) {
            failed << it.key();
            continue;
        }
        // Read and parsed here, so that the window's next read finds it done.
        OpenUserStore(apps.value(it.key()))->allKeys();
    }

    const auto took = std::chrono::steady_clock::now() - began;
    lock.lock();
    p.lastTook = took;
    p.writes += batch.size() - failed.size();
    for (const QString& file : failed) {
        Values& again = p.waiting[file];
        const Values& lost = batch[file];
        for (auto v = lost.cbegin(); v != lost.cend(); ++v)
            if (!again.contains(v.key()))
                again.insert(v.key(), v.value());
    }
    p.writing.clear();
    p.busy = false;
    p.idle.notify_all();
    p.wake.notify_all();
    return failed.isEmpty();
}

void WriterThread()
{
    PendingStore& p = Pending();
    std::unique_lock lock(p.mutex);
    for (;;) {
        p.wake.wait(lock, [&] { return p.quit || (p.requested && !p.busy); });
        if (p.quit)
            return;
        if (!p.urgent && p.everWritten) {
            // A large file is rewritten less often, so that the rewrites take no more
            // than a share of the time whatever the file's size.
            const auto due = p.lastWrite
                + std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(UserSettingsMinGapMs),
                                                               p.lastTook * UserSettingsWriteTimeFactor);
            p.wake.wait_until(lock, due, [&] { return p.quit || p.urgent || !p.requested; });
            if (p.quit)
                return;
            // A flush on the window's thread took it meanwhile, or one runs now.
            if (!p.requested || p.busy)
                continue;
        }
        WriteWaiting(lock);
    }
}

void StopWriterThread()
{
    PendingStore& p = Pending();
    {
        std::lock_guard lock(p.mutex);
        p.quit = true;
    }
    p.wake.notify_all();
    if (p.thread.joinable())
        p.thread.join();
    std::lock_guard lock(p.mutex);
    p.quit = false;
}

// What waits is written when the application object goes, and the writer thread ends
// then, before the statics it uses.
void HookExit()
{
    PendingStore& p = Pending();
    if (p.hooked)
        return;
    p.hooked = true;
    qAddPostRoutine([] {
        FlushUserSettings();
        StopWriterThread();
        Pending().hooked = false;
    });
}

void RequestWrite(bool urgent)
{
    PendingStore& p = Pending();
    if (!QCoreApplication::instance()) {
        FlushUserSettings();
        return;
    }
    if (p.timer)
        p.timer->stop();
    HookExit();
    {
        std::lock_guard lock(p.mutex);
        // Nothing saved since the last write: nothing to write.
        if (p.waiting.isEmpty())
            return;
        p.requested = true;
        p.urgent = p.urgent || urgent;
        if (!p.thread.joinable())
            p.thread = std::thread(WriterThread);
    }
    p.wake.notify_all();
}

void ArmFlush()
{
    PendingStore& p = Pending();
    if (!QCoreApplication::instance()) {
        FlushUserSettings();
        return;
    }
    HookExit();
    if (!p.timer) {
        p.timer = new QTimer;
        p.timer->setSingleShot(true);
        p.timer->setInterval(UserSettingsFlushMs);
        QObject::connect(p.timer, &QTimer::timeout, [] { WriteUserSettingsSoon(); });
        // The timer lives as long as the application object.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] {
            delete Pending().timer;
            Pending().timer = nullptr;
        });
    }
    if (!p.timer->isActive())
        p.timer->start();
}

} // namespace

bool SaveSetting(const QString& AppName, const QString& Section, const QString& Key, const QString& Setting)
{
    if (Key.isEmpty())
        return false;
    PendingStore& p = Pending();
    const QString& file = FileOf(AppName);
    {
        std::lock_guard lock(p.mutex);
        p.waiting[file].insert(PendingKey(Section, Key), Setting);
        p.app.insert(file, AppName);
    }
    ArmFlush();
    return true;
}

bool FlushUserSettings()
{
    PendingStore& p = Pending();
    if (p.timer && QThread::currentThread() == p.timer->thread())
        p.timer->stop();
    std::unique_lock lock(p.mutex);
    p.idle.wait(lock, [&] { return !p.busy; });
    return WriteWaiting(lock);
}

void WriteUserSettingsSoon() { RequestWrite(false); }

void WriteUserSettingsNow() { RequestWrite(true); }

bool UserSettingsPending()
{
    PendingStore& p = Pending();
    std::lock_guard lock(p.mutex);
    return !p.waiting.isEmpty() || !p.writing.isEmpty();
}

QString GetSetting(const QString& AppName, const QString& Section, const QString& Key, const QString& Default)
{
    if (Key.isEmpty())
        return Default;
    {
        PendingStore& p = Pending();
        const QString& file = FileOf(AppName);
        const QString key = PendingKey(Section, Key);
        std::lock_guard lock(p.mutex);
        // The newest first: what waits, then what is being written.
        for (const Batch* batch : {&p.waiting, &p.writing}) {
            const auto values = batch->constFind(file);
            if (values == batch->cend())
                continue;
            const auto value = values->constFind(key);
            if (value != values->cend())
                return *value;
        }
    }
    // Written, or never saved: the file holds it.
    const std::unique_ptr<QSettings> store = OpenUserStore(AppName);
    store->beginGroup(Section);
    const QVariant value = store->value(Key);
    store->endGroup();
    if (!value.isValid())
        return Default;
    // A hand-edited line such as "a, b" reads as a list; give it back as written.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    if (!value.canConvert<QString>())
        return Default;
    return value.toString();
}

bool SaveUserSetting(const QString& Key, const QString& Setting)
{
    return SaveSetting(ProductName(), QString::fromLatin1(SettingsSection), Key, Setting);
}

QString GetUserSetting(const QString& Key, const QString& Default)
{
    return GetSetting(ProductName(), QString::fromLatin1(SettingsSection), Key, Default);
}

// ---- Machine-wide store --------------------------------------------------------

void SetPermissionDeniedHandler(PermissionDeniedHandler handler) { Handler() = std::move(handler); }

QString PermissionDeniedText()
{
    return ProductName()
        + QStringLiteral(" requires read/write access to the system registry and hard drive in order to run "
                         "properly.  This user account does not have the proper permissions set.  As a result "
                         "some or all of your settings may not be properly saved.  Please contact your system "
                         "administrator or change the permission settings for this account.")
        + QStringLiteral("\r\n\r\n")
        + QStringLiteral("If you would like to prevent this error message from being displayed again, please "
                         "press 'Ignore'.");
}

void SaveRegSetting(QString AppName, QString Section, QString Key, QString Setting)
{
    AppName = TrimBlanks(AppName);
    Section = TrimBlanks(Section);
    if (AppName.isEmpty() || Section.isEmpty() || TrimBlanks(Key).isEmpty())
        return;

    for (;;) {
        if (WriteMachineValue(AppName, Section, Key, Setting))
            return;
        if (GetUserSetting(QStringLiteral("IgnorePermissionDeniedError"), QStringLiteral("0"))
            == QLatin1String("1"))
            return;
        // Copy the handler: the box runs a nested event loop, in which a handler
        // could be replaced.
        const PermissionDeniedHandler ask = Handler();
        const int answer = ask ? ask(PermissionDeniedText()) : PermissionAbort;
        if (answer == PermissionRetry)
            continue;
        if (answer == PermissionIgnore) {
            // The user's answer to a box: kept at once, like the write it answers.
            SaveUserSetting(QStringLiteral("IgnorePermissionDeniedError"), QStringLiteral("1"));
            FlushUserSettings();
        }
        return;
    }
}

QString GetRegSetting(QString AppName, QString Section, QString Key, QString Default, RegError* error)
{
    const auto fail = [&](const RegError& e) {
        if (error)
            *error = e;
        return Default;
    };
    if (error)
        *error = RegError{};

    // The names are checked before the store is touched.
    if (TrimBlanks(AppName).isEmpty())
        return fail(MakeError(ErrAppNameEmpty, "AppName may not be empty"));
    if (TrimBlanks(Section).isEmpty())
        return fail(MakeError(ErrSectionEmpty, "Section may not be empty"));
    if (TrimBlanks(Key).isEmpty())
        return fail(MakeError(ErrKeyEmpty, "Key may not be empty"));

    const std::unique_ptr<QSettings> store = OpenMachineStore(AppName);
    // No file: the section was never written, which is no failure.
    if (!QFileInfo::exists(store->fileName()))
        return Default;
    if (store->status() == QSettings::AccessError)
        return fail(MakeError(ErrRegistryBase + RegAccessDenied, "Could not open registry section"));
    if (store->status() == QSettings::FormatError)
        return fail(MakeError(ErrRegistryBase + RegStoreCorrupt, "Could not open registry section"));

    store->beginGroup(TrimBlanks(Section));
    const QVariant value = store->value(Key);
    store->endGroup();
    if (!value.isValid())
        return Default;
    const int type = RegTypeOf(value);
    if (type != RegTypeString)
        return fail(MakeError(ErrRegistryBase + type, "Registry data not a string"));
    QString text = value.toString();
    // The stored data ends at its first zero character.
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

// ---- Where the stores live -----------------------------------------------------

QString UserSettingsFile(const QString& AppName) { return OpenUserStore(AppName)->fileName(); }

QString MachineSettingsFile(const QString& AppName) { return OpenMachineStore(AppName)->fileName(); }

// A test seam, declared in app/test_hooks.h.
void SetSettingsFoldersForTests(const QString& userFolder, const QString& machineFolder)
{
    PendingStore& p = Pending();
    std::unique_lock lock(p.mutex);
    p.idle.wait(lock, [&] { return !p.busy; });
    TestFolders() = Folders{userFolder, machineFolder};
    p.waiting.clear();
    p.app.clear();
    p.requested = p.urgent = false;
    p.fileOf.clear();
}

// Test seams, declared in app/test_hooks.h.
long UserSettingsFileWrites()
{
    PendingStore& p = Pending();
    std::lock_guard lock(p.mutex);
    return p.writes;
}

void WaitForUserSettingsWrites()
{
    PendingStore& p = Pending();
    std::unique_lock lock(p.mutex);
    p.idle.wait(lock, [&] { return !p.busy && !p.requested; });
}
