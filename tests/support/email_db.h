#pragma once
// The e-mail database file of the program folder, read and filled from outside the
// routines under test.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "maildb/mod_database.h"

// Runs a statement on the database through a connection of its own; the first
// column of the rows it selects.
inline QStringList Sql(const QString& statement, const QVariantList& values = {})
{
    static int serial = 0;
    const QString name = QStringLiteral("test_email_db_%1").arg(++serial);
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(EmailDatabasePath());
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(statement);
            for (const QVariant& v : values)
                query.addBindValue(v);
            if (query.exec())
                while (query.next())
                    rows << query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// A new database file with the two tables and these rows.
inline void MakeDatabase(const QStringList& emails, const QStringList& websites = {})
{
    QFile::remove(EmailDatabasePath());
    Sql(QStringLiteral("CREATE TABLE emails (email TEXT)"));
    Sql(QStringLiteral("CREATE TABLE websites (website TEXT, Date DATETIME)"));
    for (const QString& e : emails)
        Sql(QStringLiteral("INSERT INTO emails (email) VALUES (?)"), {e});
    for (const QString& w : websites)
        Sql(QStringLiteral("INSERT INTO websites (website) VALUES (?)"), {w});
}

inline QStringList Emails() { return Sql(QStringLiteral("SELECT email FROM emails")); }
inline QStringList Websites() { return Sql(QStringLiteral("SELECT website FROM websites")); }
