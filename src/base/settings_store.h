#pragma once
// The program's two settings stores.
//
// The per-user store keeps nearly every setting: one INI file per application name
// in the user's configuration folder, one group per section, every value a text.
// A read never fails (a missing value gives the caller's default). A write is
// readable at once and reaches the file in one atomic rewrite together with the
// others waiting: within UserSettingsFlushMs (a writer thread rewrites the file, no
// sooner than UserSettingsMinGapMs after its last rewrite, later for a file that
// takes long to write), at WriteUserSettingsSoon and WriteUserSettingsNow (on that
// thread too), at FlushUserSettings, and when the application object goes; a killed
// program loses at most those last seconds.
//
// The machine-wide store keeps the few settings that belong to the installation
// ("showHelp"): one INI file per application name below the company name, in the
// system's configuration folder. A normal user usually cannot write there; a write
// that fails asks the user through the permission handler.

#include <QString>
#include <QtGlobal>
#include <functional>

// The section every setting of the program lives in.
inline constexpr char SettingsSection[] = "Settings";

// ---- Per-user store ------------------------------------------------------------

// How long a per-user write may wait in memory before the file is rewritten.
inline constexpr int UserSettingsFlushMs = 2000;
// The least time between the starts of two rewrites of the file by the writer thread:
// UserSettingsMinGapMs, or UserSettingsWriteTimeFactor times what the last rewrite
// took when that is longer.
inline constexpr int UserSettingsMinGapMs = 1000;
inline constexpr int UserSettingsWriteTimeFactor = 10;

// Keeps `Setting` as `Key` of the application's section, creating what is missing
// when the file is next written. False only for an empty key.
bool SaveSetting(const QString& AppName, const QString& Section, const QString& Key, const QString& Setting);
// The stored text, or `Default` when there is none (or it cannot be read).
QString GetSetting(const QString& AppName, const QString& Section, const QString& Key,
                   const QString& Default = QString());

// The same under the product name and the section "Settings": the program's own settings.
bool SaveUserSetting(const QString& Key, const QString& Setting);
QString GetUserSetting(const QString& Key, const QString& Default = QString());

// Writes every waiting per-user value now, on the calling thread, after a rewrite
// the writer thread is doing. False when a file could not be written; its values
// stay waiting for the next write.
bool FlushUserSettings();
// Let the writer thread write what waits, and return at once: Soon keeps the pace
// between rewrites, Now does not. With nothing waiting nothing is written.
void WriteUserSettingsSoon();
void WriteUserSettingsNow();
// Values saved that are not yet in the file (waiting, or being written).
bool UserSettingsPending();

// ---- Machine-wide store --------------------------------------------------------

// Answers to the permission question; the numbers are those of the message box's
// Abort, Retry and Ignore buttons.
enum PermissionDeniedAnswer {
    PermissionAbort = 3,
    PermissionRetry = 4,
    PermissionIgnore = 5,
};

// Asks the user what to do about a failed machine-wide write (a modal box with the
// buttons Abort, Retry and Ignore, titled PermissionDeniedTitle) and returns a
// PermissionDeniedAnswer. Without a handler a failed write is dropped as on Abort.
using PermissionDeniedHandler = std::function<int(const QString& text)>;
void SetPermissionDeniedHandler(PermissionDeniedHandler handler);

inline constexpr char PermissionDeniedTitle[] = "Permission Denied";
// The question's text, product name included.
QString PermissionDeniedText();

// Writes `Setting` as `Key` of the machine-wide section. A failed write runs the
// permission question unless the user chose Ignore in it before (the per-user
// setting "IgnorePermissionDeniedError" is "1"); the caller learns nothing of it.
// The company name, `AppName` and `Section` lose their outer blanks; `Key` is used
// as given. Names that GetRegSetting would refuse are not written.
void SaveRegSetting(QString AppName, QString Section, QString Key, QString Setting);

// Why GetRegSetting failed.
struct RegError {
    qint32 number = 0; // 0: no failure
    QString description;
};

inline constexpr qint32 ErrAppNameEmpty = qint32(0x800403E8);   // "AppName may not be empty"
inline constexpr qint32 ErrSectionEmpty = qint32(0x800403E9);   // "Section may not be empty"
inline constexpr qint32 ErrKeyEmpty = qint32(0x800403EA);       // "Key may not be empty"
// Plus a registry error code ("Could not open registry section") or a value type
// code ("Registry data not a string").
inline constexpr qint32 ErrRegistryBase = qint32(0x800407D0);

// Registry codes the INI store reports through ErrRegistryBase.
inline constexpr int RegAccessDenied = 5;     // the section's file exists but cannot be read
inline constexpr int RegStoreCorrupt = 1015;  // the file cannot be parsed
// Value type codes: a text is REG_SZ; the others mark values that are no plain text.
inline constexpr int RegTypeString = 1;
inline constexpr int RegTypeBinary = 3;
inline constexpr int RegTypeNumber = 4;
inline constexpr int RegTypeMultiString = 7;
inline constexpr int RegTypeNumber64 = 11;

// The stored text up to its first zero character, `Default` when the section or the
// value does not exist. On a failure (a blank name, checked in the order AppName,
// Section, Key; a section that cannot be read; a value that is no text) returns
// `Default` and fills `error` when given. A success leaves `error` cleared.
QString GetRegSetting(QString AppName, QString Section, QString Key, QString Default,
                      RegError* error = nullptr);

// ---- Where the stores live -----------------------------------------------------

// The file that holds an application's settings in each store:
// <folder>/<company name>/<application name>.ini.
QString UserSettingsFile(const QString& AppName);
QString MachineSettingsFile(const QString& AppName);
// Tests point both stores at folders of their own (SetSettingsFoldersForTests,
// app/test_hooks.h).
