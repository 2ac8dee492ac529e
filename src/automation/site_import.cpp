#include "automation/site_import.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>

#include "base/code_page.h"
#include "base/list_items.h"
#include "base/services.h"
#include "base/text_utils.h"

namespace {

QString DecodeImportBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = DecodeAnsi(bytes);
    else if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

std::optional<ImportedSite> ParseImportLine(const QString& line)
{
    if (IsBlankField(line))
        return std::nullopt;
    const QStringList parts = line.split(QLatin1Char('|'));
    if (parts.size() == 1)
        return ImportedSite{TrimBlanks(line), QStringLiteral("1")};
    return ImportedSite{TrimBlanks(parts[0]), parts[1]};
}

QList<ImportedSite> ParseImportText(const QString& text, qsizetype maxSites, bool* more, const AutomationYield& yield)
{
    SlicedYield slices(yield);
    QList<ImportedSite> sites;
    if (more)
        *more = false;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            continue;
        if (std::optional<ImportedSite> site = ParseImportLine(text.mid(start, i - start))) {
            if (sites.size() >= maxSites) {
                if (more)
                    *more = true;
                break;
            }
            sites << std::move(*site);
            if (!slices.goOn())
                return {};
        }
        if (i + 1 < n && text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    return sites;
}

ImportFile ReadSiteImportFile(const QString& path, const AutomationYield& yield)
{
    ImportFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    QByteArray bytes = file.read(kMaxImportBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    if (bytes.size() > kMaxImportBytes) {
        // Only whole lines: a line cut in two would be a site nobody wrote.
        result.cut = true;
        bytes.truncate(kMaxImportBytes);
        const qsizetype lastBreak = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        bytes.truncate(lastBreak + 1);
    }
    // The bytes go before the sites are made, which keeps the peak lower.
    const QString text = DecodeImportBytes(bytes);
    bytes = QByteArray();
    bool more = false;
    result.sites = ParseImportText(text, kMaxImportSites, &more, yield);
    result.cut = result.cut || more;
    return result;
}

QString ImportCutMessage(const QString& path, qsizetype added)
{
    return QStringLiteral("The file \"%1\" is longer than an import reads (%2 sites or %3 MB): only its first %4 "
                          "site(s) were added.")
        .arg(path)
        .arg(QLocale::c().toString(kMaxImportSites))
        .arg(kMaxImportBytes >> 20)
        .arg(added);
}


QList<ImportedSite> ParseSiteImportBytes(const QByteArray& bytes)
{
    return ParseImportText(DecodeImportBytes(bytes));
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
