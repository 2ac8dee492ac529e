// Minimal database routines so the windows build and run on their own; the full
// routines replace this file.

#include "maildb/mod_database.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "shell/services.h"

namespace {

// Runs one statement on a connection of its own; failures are ignored.
bool Run(const QString& sql, const QVariantList& values = {}, bool* found = nullptr)
{
    static QAtomicInt serial;
    const QString name = QStringLiteral("lt_maildb_stub_%1").arg(serial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(EmailDatabasePath());
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant& v : values)
                query.addBindValue(v);
            ok = query.exec();
            if (found)
                *found = ok && query.next();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

QString EmailDatabasePath() { return AppPath() + QStringLiteral("/spider.mdb"); }

void AddWebsite(QString& website)
{
    Run(QStringLiteral("INSERT INTO websites (website, Date) VALUES (?, ?)"),
        {website, QDateTime::currentDateTime()});
}

void DeleteAllEmails() { Run(QStringLiteral("DELETE FROM emails")); }

void DeleteAllWebsites() { Run(QStringLiteral("DELETE FROM websites")); }

bool EmailExists(const QString& email)
{
    bool found = false;
    Run(QStringLiteral("SELECT email FROM emails WHERE email = ?"), {email}, &found);
    return found;
}
