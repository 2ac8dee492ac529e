/*
 * Turns the rows of a result list into addresses to request, and words the log entry for an answer
 * and the two help texts. PostingRequests hands each row to PostingRequestForRow, which finds the
 * columns by caption, lets PostingStatusValue decide whether the row is posted and with which
 * word, and fills the template through BuildPostingUrl. The worked example in UrlExampleText goes
 * through the same ReplaceVariables, so the help shows the substitution a real request gets.
 * Nothing here sends a request or remembers anything between calls: PostingLogEntry takes an
 * answer its caller already has.
 */
#include "automation/result_posting.h"

#include "automation/script_request.h"
#include "base/list_items.h"
#include "base/text_utils.h"

#include <QUrl>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The column with this caption as a sub-item index (0: the row's own text), or
// `fallback` when the list has no such header.
int SubItemOf(const ListItems& list, const char* caption, int fallback)
{
    // Captions are numbered from 1 but sub-items from 0, so a caption in column 4 gives 3. The
    // comparison is exact, case included, and the first match wins.
    for (int column = 1; column <= list.headerCount(); ++column) {
        if (list.columnCaption(column) == QLatin1String(caption))
            return column - 1;
    }
    return fallback;
}

QString Cell(const ListItems& list, int row, int subItem)
{
    return subItem == 0 ? list.text(row) : list.subItem(row, subItem);
}

} // namespace

QString PercentEncodeValue(const QString& value)
{
    // Unreserved characters stay; everything else, as UTF-8, becomes %XX.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

namespace {

QString ReplaceVariables(const QString& tmpl, const QString& domain, const QString& status, const QString& domain2,
                         bool encode)
{
    auto value = [encode](const QString& v) { return encode ? PercentEncodeValue(v) : v; };
    // Longest name first, so "$domain2" wins over "$domain".
    const struct {
        QLatin1String name;
        QString value;
    } variables[] = {
        {QLatin1String("$domain2"), value(domain2)},
        {QLatin1String("$domain"), value(domain)},
        {QLatin1String("$status"), value(status)},
    };
    QString out;
    qsizetype i = 0;
    // Each turn takes a whole variable or copies one character, so the loop always moves on. A "$"
    // that begins no known name is copied as it is. A name needs no end mark: "$domains" becomes
    // the domain followed by "s".
    while (i < tmpl.size()) {
        bool replaced = false;
        if (tmpl[i] == QLatin1Char('$')) {
            for (const auto& v : variables) {
                if (QStringView(tmpl).mid(i).startsWith(v.name, Qt::CaseInsensitive)) {
                    out += v.value;
                    i += v.name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += tmpl[i++];
    }
    return out;
}

} // namespace

QString BuildPostingUrl(const QString& tmpl, const QString& domain, const QString& status, const QString& domain2)
{
    return ReplaceVariables(tmpl, domain, status, domain2, true);
}

std::optional<QString> PostingStatusValue(const QString& status)
{
    // The order matters: a status holding both words is posted as "True". An empty status holds
    // neither and gives "False".
    if (ContainsNoCase(status, QStringLiteral("direct")))
        return QStringLiteral("True");
    if (ContainsNoCase(status, QStringLiteral("missing")))
        return std::nullopt;
    return QStringLiteral("False");
}

std::optional<PostingRequest> PostingRequestForRow(const ListItems& List3, int row, const QString& tmpl)
{
    if (row < 1 || row > List3.count())
        return std::nullopt;
    // The fallback positions 0, 1 and 3 count only when the list has no header with that caption.
    const QString site = Cell(List3, row, SubItemOf(List3, "Site", 0));
    const QString status = Cell(List3, row, SubItemOf(List3, "Status", 1));
    const QString url = Cell(List3, row, SubItemOf(List3, "URL", 3));
    const std::optional<QString> value = PostingStatusValue(status);
    if (!value)
        return std::nullopt;
    // The row's "URL" fills "$domain2", and "$status" gets the word chosen above, not the column's
    // text. `site` is kept unencoded; only its copy inside the address is encoded.
    return PostingRequest{row, site, BuildPostingUrl(tmpl, site, *value, url)};
}

QList<PostingRequest> PostingRequests(const ListItems& List3, const QString& tmpl)
{
    // Rows that are not posted leave gaps, so each request carries its own row number: with row 2
    // of 3 missing, the result holds rows 1 and 3.
    QList<PostingRequest> requests;
    for (int row = 1; row <= List3.count(); ++row) {
        if (const std::optional<PostingRequest> request = PostingRequestForRow(List3, row, tmpl))
            requests << *request;
    }
    return requests;
}

QString PostingLogEntry(const QString& address, const ScriptAnswer& answer)
{
    QString entry = kCrLf + QStringLiteral("URL: ") + address + kCrLf;
    if (!answer.ok)
        entry += kCrLf + QStringLiteral("Failed: ") + answer.error + kCrLf;
    // Tested apart from `ok`, since a failed request may still have brought a body; such an entry
    // shows both the reason and the text. An answer of 70000 characters is logged as its first
    // 65536 and a note of 4464 more.
    if (!answer.body.isEmpty()) {
        entry += kCrLf + QStringLiteral("Returned: ") + answer.body.left(kMaxLoggedAnswer);
        if (answer.body.size() > kMaxLoggedAnswer)
            entry += QStringLiteral(" [%1 more characters not shown]").arg(answer.body.size() - kMaxLoggedAnswer);
        entry += kCrLf;
    }
    return entry;
}

QString UrlVariablesText()
{
    const char* const lines[] = {
        ("Where ever you place the following variables in your link, the software will replace them with the "
         "actual results of your scan, and hit the resulting url once, for each item in your results list."),
        "",
        "$domain - Inserts the Domain/URL from your Remote Site List",
        "$status - Inserts 'True' if a reciprocal link was found, otherwise inserts 'False'",
        "$domain2 - Inserts the Domain/URL of the page a reciprocal link was found on",
        "",
    };
    // Every line gets a break, the last one too, so the empty last entry ends the text with a
    // blank line.
    QString text;
    for (const char* line : lines)
        text += QLatin1String(line) + kCrLf;
    return text;
}

QString UrlExampleText(const QString& scriptPage)
{
    const QString site = QLatin1String(kSampleSite);
    const QString linksPage = site + QStringLiteral("/links.htm");
    const QString example = QStringLiteral("http://") + QLatin1String(kSampleScriptHost) +
                            QStringLiteral("/getlinks.asp?myURL=$domain&&myStatus=$status&&myLinkPage=$domain2");
    QStringList lines = {
        QStringLiteral("Each place there is a variable (starting with a $) in your script URL it will be replaced "
                       "by actual information from your results list.  The software will modify and hit your URL "
                       "once for each item in your results list, triggering your script for each item."),
        QString(),
        QStringLiteral("For example, if your results list contained the following three items:"),
        QString(),
        QStringLiteral("Linking Site: ") + site,
        QStringLiteral("Status: Direct Link"),
        QStringLiteral("Actual Link URL: ") + linksPage,
        QString(),
        example,
        QStringLiteral("would become"),
        // The worked example reads best with the values as they are; the user's own
        // URL below shows the real request, values encoded.
        ReplaceVariables(example, site, QStringLiteral("True"), linksPage, false),
        QString(),
    };
    if (scriptPage.isEmpty() || scriptPage == QLatin1String("http://")) {
        lines << QStringLiteral("Enter a test URL and click this button again to see it's variables replaced.");
    } else {
        lines << QStringLiteral("If the same site existed in your results list, the URL you entered") << QString()
              << scriptPage << QStringLiteral("would become")
              << BuildPostingUrl(scriptPage, site, QStringLiteral("True"), linksPage) << QString()
              << QStringLiteral("After replacing all variables in your URL.");
    }
    return lines.join(kCrLf);
}
