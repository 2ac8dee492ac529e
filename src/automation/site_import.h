#pragma once
// Site import: a text file of remote sites, one a line, "address" or
// "address|links expected", appended to the site list.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "base/services.h"
#include "base/yield.h"

class ListItems;

struct ImportedSite {
    QString website; // the address, blanks trimmed at both ends, scheme kept
    QString number;  // links expected, as typed ("1" when the line gives none)
};

// One line (without its line break). Nothing for a line that is empty or a single
// blank. With "|" the part before the first one is the address and the part up to
// a second one the number, exactly as typed; anything after a second "|" is ignored.
std::optional<ImportedSite> ParseImportLine(const QString& line);

// An import reads at most this much of a file and this many sites; no list of
// partner sites comes near either, and they keep a file of noise from filling the
// memory and the site list.
inline constexpr qint64 kMaxImportBytes = kMaxInputFileBytes;
inline constexpr qsizetype kMaxImportSites = 1000000;

// Every line of a file's text (lines end at CR LF, CR or LF), skipped lines left out,
// at most `maxSites` of them; *more (when given) tells whether sites were left over.
// The yield (when given) runs per time slice; nothing comes back once it says stop.
QList<ImportedSite> ParseImportText(const QString& text, qsizetype maxSites = kMaxImportSites, bool* more = nullptr,
                                    const AutomationYield& yield = {});

// A file's bytes as ReadSiteImportFile reads them: by their byte order mark (UTF-8,
// UTF-16LE or UTF-16BE; the mark is dropped); without one, UTF-8 when they are valid
// UTF-8, otherwise the Windows-1252 code page.
QList<ImportedSite> ParseSiteImportBytes(const QByteArray& bytes);

struct ImportFile {
    bool ok = false;            // the file was read
    QString error;              // why the file could not be read
    QList<ImportedSite> sites;
    bool cut = false;           // the file holds more than an import reads
};

// Reads a site import file: a regular file only (a pipe or device is refused, not
// waited on), its first kMaxImportBytes up to the last line break in them, decoded as
// ParseSiteImportBytes does, and of those the first kMaxImportSites sites. A yield that
// says stop leaves no sites.
ImportFile ReadSiteImportFile(const QString& path, const AutomationYield& yield = {});

// Says that only the first `added` sites of the file at `path` were imported.
QString ImportCutMessage(const QString& path, qsizetype added);

// Appends a site list row: "Website", "#", empty "HTML Link", "HTML Name" and
// "Description". Returns the new row's number.
int AppendSiteEntry(ListItems& List1, const QString& website, const QString& number);

// The folder the import dialog opens in: "Project Files" in the program folder.
QString SiteImportFolder();
