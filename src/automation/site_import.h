#pragma once
// Site import: a text file of remote sites, one a line, "address" or
// "address|links expected", appended to the site list.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class ListItems;

struct ImportedSite {
    QString website; // the address, blanks trimmed at both ends, scheme kept
    QString number;  // links expected, as typed ("1" when the line gives none)
};

// One line (without its line break). Nothing for a line that is empty or a single
// blank. With "|" the part before the first one is the address and the part up to
// a second one the number, exactly as typed; anything after a second "|" is ignored.
std::optional<ImportedSite> ParseImportLine(const QString& line);

// Every line of a file's text (lines end at CR LF, CR or LF), skipped lines left out.
QList<ImportedSite> ParseImportText(const QString& text);

// A file's bytes as ReadSiteImportFile reads them: UTF-8 when they are valid UTF-8
// (a byte order mark is dropped), otherwise the Windows-1252 code page.
QList<ImportedSite> ParseSiteImportBytes(const QByteArray& bytes);

struct ImportFile {
    bool opened = false;
    QString error;              // why the file could not be read
    QList<ImportedSite> sites;
};

// Reads a site import file with ParseSiteImportBytes.
ImportFile ReadSiteImportFile(const QString& path);

// Appends a site list row: "Website", "#", empty "HTML Link", "HTML Name" and
// "Description". Returns the new row's number.
int AppendSiteEntry(ListItems& List1, const QString& website, const QString& number);

// The folder the import dialog opens in: "Project Files" in the program folder.
QString SiteImportFolder();
