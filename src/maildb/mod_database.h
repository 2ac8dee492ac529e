#pragma once
// The e-mail database: "spider.mdb" in the program folder, an SQLite file with the
// tables `emails(email TEXT)` and `websites(website TEXT, Date DATETIME)`.
//
// Every routine opens the file, does its one piece of work and closes it again;
// nothing stays open between calls. The routines never create the file: when it is
// missing they behave as when it cannot be opened (see each routine).
//
// The routines that also reset parts of the main window's state (the page queue,
// the scan counters) take that state as parameters, so this code needs no window.
// A null pointer leaves that part alone.

#include <QString>

class ListItems;
class ScanStatistics;

// The program folder, "/" and "spider.mdb".
QString EmailDatabasePath();

// Creates the database file with its two tables (tables already there are kept).
// Nothing in the program calls it; a window may offer it. The empty database that
// ships beside the program has the same tables (scripts/make-empty-db.py). False when
// the file cannot be created or written.
bool CreateEmailDatabase(const QString& path);

// Removes every "http://", then "ttp://", "tp://", "p://" and "://" (ignoring case)
// from the caller's variable and trims blanks from both ends; then appends a row to
// `websites` with that text and the current local date and time. A database failure
// is ignored. Always true.
bool AddWebsite(QString& website);

// Empties `emails`, then sets this scan's links-found counter of `stats` to 0 (a
// plain assignment: the statistics display shows it at its next refresh). A database
// failure is ignored and the counter is still reset. Always true.
bool DeleteAllEmails(ScanStatistics* stats = nullptr);

// Empties `websites`, then clears the page queue `List2` and sets this scan's
// pages-found and pages-scanned counters of `stats` to 0 (plain assignments). The
// queue and counters are cleared even when the database could not be opened or
// emptied, since the caller starts a new search either way; the result then is false.
bool DeleteAllWebsites(ListItems* List2 = nullptr, ScanStatistics* stats = nullptr);

// Appends the address, as given, as one row to `emails` (only as a bound value, never
// as statement text). False when the database cannot be opened or written; the
// routine never creates the file.
bool AddEmail(const QString& email);

// Drops one trailing "." from the caller's variable, then trims blanks from both ends,
// and answers whether `emails` holds that address (compared ignoring the case of
// ASCII letters). True as well when the database cannot be opened or queried, so a
// caller treats the address as already known.
bool EmailExists(QString& email);
// The same for a caller that does not need the normalised text back.
bool EmailExists(const QString& email);
