#include "projects/page_builder.h"

#include "base/list_items.h"
#include "base/services.h"
#include "base/text_utils.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QChar Quote = QLatin1Char('"');

enum SiteColumn { HtmlLinkColumn = 2, HtmlNameColumn = 3, DescriptionColumn = 4 };

// The three columns of the first row of a Website that has each of them filled.
struct SiteTexts {
    std::optional<QString> link, name, description;
};

// Fills what `texts` still lacks from row r.
void TakeSiteRow(const ListItems& List1, int r, SiteTexts& texts)
{
    const std::pair<std::optional<QString>*, int> columns[] = {
        {&texts.link, HtmlLinkColumn}, {&texts.name, HtmlNameColumn}, {&texts.description, DescriptionColumn}};
    for (const auto& [slot, column] : columns) {
        if (slot->has_value())
            continue;
        QString value = List1.subItem(r, column);
        if (!value.isEmpty())
            *slot = std::move(value);
    }
}

SiteTexts TextsOfSite(const ListItems& List1, const QString& site)
{
    SiteTexts texts;
    for (int r = 1; r <= List1.count(); ++r)
        if (List1.text(r) == site)
            TakeSiteRow(List1, r, texts);
    return texts;
}

// Every site's texts in one pass, so that a long result list does not search the site
// list once per row.
QHash<QString, SiteTexts> IndexSiteTexts(const ListItems& List1)
{
    QHash<QString, SiteTexts> index;
    index.reserve(List1.count());
    for (int r = 1; r <= List1.count(); ++r)
        TakeSiteRow(List1, r, index[List1.text(r)]);
    return index;
}

} // namespace

QString GetHtmlLink(const ListItems& List1, const QString& site)
{
    return TextsOfSite(List1, site).link.value_or(site);
}

QString GetHtmlName(const ListItems& List1, const QString& site)
{
    return TextsOfSite(List1, site).name.value_or(site);
}

QString GetSiteDescription(const ListItems& List1, const QString& site)
{
    return TextsOfSite(List1, site).description.value_or(QString());
}

QString LinkAddress(const QString& address)
{
    // Only a web address goes out as it is: another scheme ("javascript:", "data:"),
    // also one with an "http://" further on, could run script in the user's page.
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return address;
    return QStringLiteral("http://") + address;
}

QString LinkHref(const QString& address)
{
    QString out;
    out.reserve(address.size());
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7F || u == u'"' || u == u'<' || u == u'>')
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out.toHtmlEscaped();
}

std::optional<QString> GenerateLinks(const ListItems& List3, const ListItems& List1, bool chkNewWin,
                                     bool chkBullet)
{
    if (List3.count() == 0)
        return std::nullopt;
    const QHash<QString, SiteTexts> index = IndexSiteTexts(List1);
    const SiteTexts none;
    QString out;
    QSet<QString> used;
    for (int r = 1; r <= List3.count(); ++r) {
        const QString site = List3.text(r);
        if (used.contains(site))
            continue;
        if (!ContainsNoCase(List3.subItem(r, 1), QStringLiteral("direct")))
            continue;
        used.insert(site);

        const auto found = index.constFind(site);
        const SiteTexts& texts = found != index.cend() ? *found : none;
        // Addresses may come from other people's pages: they are escaped. The name
        // and description are the user's own HTML and go in as typed.
        const QString address = LinkHref(LinkAddress(texts.link.value_or(site)));
        const QString text = texts.name ? *texts.name : site.toHtmlEscaped();
        const QString description = texts.description.value_or(QString());

        QString line = QStringLiteral("<a href=") + Quote + address + Quote;
        if (chkNewWin)
            line += QStringLiteral(" target=") + Quote + QStringLiteral("_blank") + Quote;
        line += QLatin1Char('>') + text + QStringLiteral("</a>");
        if (!IsBlankField(description))
            line += QStringLiteral("<BR>") + description;
        if (chkBullet)
            line = QStringLiteral("<li>") + line + QStringLiteral("</li>");
        out += line + QStringLiteral("<br><br>") + CrLf;
    }
    return out;
}

QString LinksPage(const QString& html1, const QString& html2, const QString& html3)
{
    return html1 + CrLf + CrLf + html2 + CrLf + CrLf + html3 + CrLf;
}

bool SaveWebpage(const QString& path, const QString& html1, const QString& html2, const QString& html3,
                 QString* error)
{
    return SaveUserFile(path, LinksPage(html1, html2, html3).toUtf8(), error);
}

QString SaveWebpageFailedMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("The webpage could not be saved as \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

QString TextFromBox(const QString& boxText)
{
    QString text = boxText;
    text.replace(CrLf, QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), CrLf);
    return text;
}

QString TextForBox(const QString& text)
{
    QString box = text;
    box.replace(CrLf, QStringLiteral("\n"));
    return box;
}
