#include "automation/site_import.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

#include "base/code_page.h"
#include "base/list_items.h"
#include "base/services.h"
#include "base/text_utils.h"

namespace {

// The UTF-16 decoder passes surrogates through unchecked. A high one that ends the
// text lost its pair when the file was cut and goes; any other lone one would put an
// invalid character into a site's name and becomes U+FFFD.
void MendSurrogates(QString& text)
{
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    const qsizetype n = text.size();
    QChar* c = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate())
            ++i;
        else if (c[i].isSurrogate())
            c[i] = QChar::ReplacementCharacter;
    }
}

// A file's text, by its byte order mark (UTF-8, UTF-16LE, UTF-16BE) or, without one,
// UTF-8 when the bytes are valid UTF-8 and otherwise the Windows-1252 code page. A file
// that was cut short (`cut`) keeps only its whole lines.
QString DecodeImportBytes(QByteArray bytes, bool cut)
{
    std::optional<QStringConverter::Encoding> marked;
    qsizetype mark = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        marked = QStringConverter::Utf8;
        mark = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        marked = QStringConverter::Utf16LE;
        mark = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        marked = QStringConverter::Utf16BE;
        mark = 2;
    }
    const bool wide = marked && *marked != QStringConverter::Utf8;
    if (wide) {
        // An odd last byte is half a UTF-16 unit: no character anyone wrote.
        bytes.truncate(mark + (bytes.size() - mark) / 2 * 2);
    } else if (cut) {
        // Only whole lines: a line cut in two would be a site nobody wrote.
        bytes.truncate(std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r')) + 1);
    }

    QString text;
    if (marked) {
        QStringDecoder decoder(*marked, QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes).sliced(mark));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = DecodeAnsi(bytes);
    }
    if (wide)
        MendSurrogates(text);
    if (cut && wide)
        text.truncate(std::max(text.lastIndexOf(QLatin1Char('\n')), text.lastIndexOf(QLatin1Char('\r'))) + 1);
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
    LineReader lines(text);
    QString line;
    while (lines.next(line)) {
        std::optional<ImportedSite> site = ParseImportLine(line);
        if (!site)
            continue;
        if (sites.size() >= maxSites) {
            if (more)
                *more = true;
            break;
        }
        sites << std::move(*site);
        if (!slices.goOn())
            return {};
    }
    return sites;
}

ImportFile ReadSiteImportFile(const QString& path, const AutomationYield& yield)
{
    ImportFile result;
    InputFile file = ReadInputFile(path, kMaxImportBytes, false, yield);
    if (file.stopped) {
        result.ok = true;
        return result;
    }
    if (!file.ok) {
        result.error = file.error;
        return result;
    }
    result.ok = true;
    // The bytes go before the sites are made, which keeps the peak lower.
    const QString text = DecodeImportBytes(std::move(file.bytes), file.more);
    bool more = false;
    result.sites = ParseImportText(text, kMaxImportSites, &more, yield);
    result.cut = file.more || more;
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
    return ParseImportText(DecodeImportBytes(bytes, false));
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
