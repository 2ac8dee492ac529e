#include "base/settings_store.h"
#include "app/test_hooks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <utility>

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

// One attempt at a machine-wide write; true once the value is on disk.
bool WriteMachineValue(const QString& AppName, const QString& Section, const QString& Key, const QString& Setting)
{
    const std::unique_ptr<QSettings> store = OpenMachineStore(AppName);
    // A file that cannot be read (or parsed) would be rewritten without what it holds.
    if (store->status() != QSettings::NoError)
        return false;
    store->beginGroup(Section);
    store->setValue(Key, Setting);
    store->endGroup();
    store->sync();
    return store->status() == QSettings::NoError;
}

RegError MakeError(qint32 number, const char* description)
{
    return RegError{number, QString::fromLatin1(description)};
}

} // namespace

// ---- Per-user store ------------------------------------------------------------

// Per-user writes wait in memory and reach the file together, a few seconds later
// (or at FlushUserSettings): a scan counts every page, and a rewrite of the file
// with its two syncs costs far more than the count. Reads see the waiting values.
namespace {

struct PendingStore {
    // file -> "section/key" -> value, in the order the file will get them
    QMap<QString, QMap<QString, QString>> values;
    QMap<QString, QString> app; // file -> application name
    QHash<QString, QString> fileOf; // application name -> file
    QTimer* timer = nullptr;
    bool hooked = false;
};

PendingStore& Pending()
{
    static PendingStore pending;
    return pending;
}

QString PendingKey(const QString& Section, const QString& Key) { return Section + QLatin1Char('/') + Key; }

void ArmFlush()
{
    PendingStore& p = Pending();
    if (!QCoreApplication::instance()) {
        FlushUserSettings();
        return;
    }
    if (!p.hooked) {
        p.hooked = true;
        // The last chance when the program ends without a window's own flush.
        qAddPostRoutine([] { FlushUserSettings(); });
    }
    if (!p.timer) {
        p.timer = new QTimer;
        p.timer->setSingleShot(true);
        p.timer->setInterval(UserSettingsFlushMs);
        QObject::connect(p.timer, &QTimer::timeout, [] { FlushUserSettings(); });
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
    // Opening the store to learn its file name reads the file: once per application.
    auto known = p.fileOf.constFind(AppName);
    if (known == p.fileOf.cend())
        known = p.fileOf.insert(AppName, UserSettingsFile(AppName));
    const QString& file = *known;
    p.values[file].insert(PendingKey(Section, Key), Setting);
    p.app.insert(file, AppName);
    ArmFlush();
    return true;
}

bool FlushUserSettings()
{
    PendingStore& p = Pending();
    if (p.timer)
        p.timer->stop();
    bool ok = true;
    // Taken out first: a write is one call with no event in it, but stay safe if not.
    const QMap<QString, QMap<QString, QString>> values = std::exchange(p.values, {});
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const std::unique_ptr<QSettings> store = OpenUserStore(p.app.value(it.key()));
        for (auto v = it->cbegin(); v != it->cend(); ++v)
            store->setValue(v.key(), v.value());
        // One atomic rewrite of the file for everything that waited.
        store->sync();
        if (store->status() != QSettings::NoError) {
            ok = false;
            // Kept for the next flush, unless newer values came meanwhile.
            QMap<QString, QString>& again = p.values[it.key()];
            for (auto v = it->cbegin(); v != it->cend(); ++v)
                if (!again.contains(v.key()))
                    again.insert(v.key(), v.value());
        }
    }
    return ok;
}

bool UserSettingsPending() { return !Pending().values.isEmpty(); }

QString GetSetting(const QString& AppName, const QString& Section, const QString& Key, const QString& Default)
{
    if (Key.isEmpty())
        return Default;
    const std::unique_ptr<QSettings> store = OpenUserStore(AppName);
    const auto waiting = Pending().values.constFind(store->fileName());
    if (waiting != Pending().values.cend()) {
        const auto value = waiting->constFind(PendingKey(Section, Key));
        if (value != waiting->cend())
            return *value;
    }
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
    TestFolders() = Folders{userFolder, machineFolder};
    Pending().values.clear();
    Pending().fileOf.clear();
}
