#include "settings_store.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <memory>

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

// Names lose their outer blanks (spaces only), as the store's key paths want them.
QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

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

bool SaveSetting(const QString& AppName, const QString& Section, const QString& Key, const QString& Setting)
{
    if (Key.isEmpty())
        return false;
    const std::unique_ptr<QSettings> store = OpenUserStore(AppName);
    store->beginGroup(Section);
    store->setValue(Key, Setting);
    store->endGroup();
    // On disk now: nothing is saved at exit, and a crash must lose nothing.
    store->sync();
    return store->status() == QSettings::NoError;
}

QString GetSetting(const QString& AppName, const QString& Section, const QString& Key, const QString& Default)
{
    if (Key.isEmpty())
        return Default;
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
        if (answer == PermissionIgnore)
            SaveUserSetting(QStringLiteral("IgnorePermissionDeniedError"), QStringLiteral("1"));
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

void SetSettingsFoldersForTests(const QString& userFolder, const QString& machineFolder)
{
    TestFolders() = Folders{userFolder, machineFolder};
}
