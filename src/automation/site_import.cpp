#include "automation/site_import.h"

#include <QFile>
#include <QStringDecoder>

#include "scan/web_fetch.h"
#include "shell/list_items.h"
#include "shell/services.h"
#include "shell/text_utils.h"

std::optional<ImportedSite> ParseImportLine(const QString& line)
{
    if (IsBlankField(line))
        return std::nullopt;
    const QStringList parts = line.split(QLatin1Char('|'));
    if (parts.size() == 1)
        return ImportedSite{TrimBlanks(line), QStringLiteral("1")};
    return ImportedSite{TrimBlanks(parts[0]), parts[1]};
}

QList<ImportedSite> ParseImportText(const QString& text)
{
    QList<ImportedSite> sites;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            continue;
        if (const std::optional<ImportedSite> site = ParseImportLine(text.mid(start, i - start)))
            sites << *site;
        if (i + 1 < n && text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    return sites;
}

ImportFile ReadSiteImportFile(const QString& path)
{
    ImportFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    result.opened = true;
    result.sites = ParseSiteImportBytes(bytes);
    return result;
}

QList<ImportedSite> ParseSiteImportBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = DecodeAnsi(bytes);
    else if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return ParseImportText(text);
}

int AppendSiteEntry(ListItems& List1, const QString& website, const QString& number)
{
    const int row = List1.add(website);
    List1.setSubItem(row, 1, number);
    for (int column = 2; column <= 4; ++column)
        List1.setSubItem(row, column, QString());
    return row;
}

QString SiteImportFolder() { return AppPath() + QStringLiteral("/Project Files"); }
