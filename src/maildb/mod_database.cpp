#include "maildb/mod_database.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include "base/list_items.h"
#include "base/services.h"
#include "base/statistics.h"
#include "base/text_utils.h"

namespace {

// One use of the database file: opened on construction, closed and forgotten on
// destruction, so no connection outlives a routine.
class MailDbSession {
public:
    // `create`: make the file when it is missing; otherwise a missing file fails to open.
    MailDbSession(const QString& path, bool create)
        : m_name(QStringLiteral("linktally-maildb-%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // The file name goes in as a URI so that "mode=rw" can forbid creating it. A
        // locked file is waited for only briefly: the caller runs on the message loop.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=500"));
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                           (create ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw")));
        m_open = db.open();
    }
    ~MailDbSession()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    MailDbSession(const MailDbSession&) = delete;
    MailDbSession& operator=(const MailDbSession&) = delete;

    bool isOpen() const { return m_open; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Runs one statement with its bound values; false when it could not run.
    bool exec(const QString& sql, const QVariantList& values = {}) const
    {
        if (!m_open)
            return false;
        QSqlQuery query(db());
        if (!query.prepare(sql))
            return false;
        for (const QVariant& value : values)
            query.addBindValue(value);
        return query.exec();
    }

private:
    static inline quint64 s_serial = 0;
    QString m_name;
    bool m_open = false;
};

} // namespace

QString EmailDatabasePath()
{
    return AppPath() + QStringLiteral("/spider.mdb");
}

bool CreateEmailDatabase(const QString& path)
{
    const MailDbSession session(path, true);
    return session.isOpen() && session.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS emails (email TEXT)")) &&
           session.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS websites (website TEXT, Date DATETIME)"));
}

bool AddWebsite(QString& website)
{
    // In this order, each one pass over the text: pieces of a scheme that a cut
    // address may still carry.
    for (const char* scheme : {"http://", "ttp://", "tp://", "p://", "://"})
        website = ReplaceNoCase(website, QLatin1String(scheme), QString());
    website = TrimBlanks(website);

    const MailDbSession session(EmailDatabasePath(), false);
    session.exec(QStringLiteral("INSERT INTO websites (website, Date) VALUES (?, ?)"),
                 {website, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    return true;
}

bool DeleteAllEmails(ScanStatistics* stats)
{
    {
        const MailDbSession session(EmailDatabasePath(), false);
        session.exec(QStringLiteral("DELETE FROM emails"));
    }
    if (stats)
        stats->lStatLinksFound = 0;
    return true;
}

bool DeleteAllWebsites(ListItems* List2, ScanStatistics* stats)
{
    bool emptied = false;
    {
        const MailDbSession session(EmailDatabasePath(), false);
        emptied = session.exec(QStringLiteral("DELETE FROM websites"));
    }
    if (List2)
        List2->clear();
    if (stats) {
        stats->lStatPagesFound = 0;
        stats->lStatPagesScanned = 0;
    }
    return emptied;
}

bool AddEmail(const QString& email)
{
    const MailDbSession session(EmailDatabasePath(), false);
    return session.exec(QStringLiteral("INSERT INTO emails (email) VALUES (?)"), {email});
}

bool EmailExists(QString& email)
{
    // The full stop goes before the blanks, so "a@b.c. " keeps its full stop.
    if (email.endsWith(QLatin1Char('.')))
        email.chop(1);
    email = TrimBlanks(email);

    const MailDbSession session(EmailDatabasePath(), false);
    if (!session.isOpen())
        return true;
    QSqlQuery query(session.db());
    if (!query.prepare(QStringLiteral("SELECT 1 FROM emails WHERE email = ? COLLATE NOCASE LIMIT 1")))
        return true;
    query.addBindValue(email);
    if (!query.exec())
        return true;
    return query.next();
}

bool EmailExists(const QString& email)
{
    QString copy = email;
    return EmailExists(copy);
}
