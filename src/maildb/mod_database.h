#pragma once
// The e-mail database: an SQLite file in the program folder with the tables
// emails(email TEXT) and websites(website TEXT, Date DATETIME).

#include <QString>

// AppPath() + "/spider.mdb".
QString EmailDatabasePath();

void AddWebsite(QString& website);
void DeleteAllEmails();
void DeleteAllWebsites();
bool EmailExists(const QString& email);
