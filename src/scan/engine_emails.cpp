// The scan's e-mail step: reads the flat copy of a saved page, counts and stores each
// valid address that the e-mail database does not hold yet, records the site of its
// domain, and moves the scan on to the next page as the link step does. Page saving
// hands pages to the link step only, so nothing reaches this one.

#include <QCoreApplication>
#include <QFile>

#include "maildb/email_extractor.h"
#include "maildb/mod_database.h"
#include "scan/scan_engine.h"
#include "base/code_page.h"
#include "base/list_items.h"
#include "base/services.h"
#include "base/statistics.h"
#include "base/text_utils.h"

namespace {

void Yield() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Characters that end the scan of an address, before and after its "@".
const QString kStopChars = QStringLiteral("\": ><[]()?=,&*/;");
// Characters dropped from each part afterwards. The local part keeps "," and "&",
// the domain part keeps "&"; both keep "-", which addresses and host names may hold.
const QString kLocalDropped = QStringLiteral(":\" <>[]()?=*/\r\n;");
const QString kDomainDropped = QStringLiteral(":\" <>[]()?=,*/\r\n;");

// How far before an "@" an address is looked for.
constexpr qsizetype kLocalWindow = 40;

bool HasStopChar(const QString& text)
{
    for (const QChar c : text)
        if (kStopChars.contains(c))
            return true;
    return false;
}

QString WithoutChars(QString text, const QString& chars)
{
    for (const QChar c : chars)
        text.remove(c, Qt::CaseSensitive);
    return text;
}

} // namespace

void ScanEngine::GetEmails(int index)
{
    host.SetStatusText(2, QStringLiteral("Getting Emails"));
    if (!bScanning)
        return;
    // A Stop, or a Next that moved to another site, while this step yields ends it.
    const quint64 serial = siteSerial;
    Yield();

    // The flat page file holds the page as one line; one that cannot be read holds
    // no addresses, and the scan goes on.
    QStringList lines;
    {
        QFile file(AppPath() + QStringLiteral("/html2%1.txt").arg(index));
        if (file.open(QIODevice::ReadOnly))
            lines = SplitLinesAtAnyBreak(DecodeAnsi(file.readAll()));
    }

    // Handles the first address of the line and cuts the line after it; false when the
    // scan stopped meanwhile.
    auto handleAddress = [&](QString& line) -> bool {
        Yield();
        if (Abandoned(serial))
            return false;

        // Keep at most 40 characters before the first "@". Both cuts go by position:
        // the same text further on may be part of another address.
        const qsizetype at = line.indexOf(QLatin1Char('@')) + 1;
        if (at > kLocalWindow)
            line.remove(0, at - kLocalWindow);

        const QString prefix = line.left(line.indexOf(QLatin1Char('@')) + 1);
        line.remove(0, prefix.size());

        // Backwards from the "@" to the nearest stop character.
        const qsizetype n = prefix.size();
        qsizetype i = n - 1;
        QString local;
        while (!HasStopChar(local) && i > 1) {
            Yield();
            --i;
            local = prefix.mid(i - 1, n - i);
            if (Abandoned(serial))
                return false;
        }

        // Forwards from the "@" to the nearest stop character.
        qsizetype k = 2;
        QString domain;
        while (!HasStopChar(domain) && k <= line.size()) {
            Yield();
            ++k;
            domain = line.left(k - 1);
            if (Abandoned(serial))
                return false;
        }

        local = WithoutChars(local, kLocalDropped);
        domain = WithoutChars(domain, kDomainDropped);
        const QString candidate = local + QLatin1Char('@') + domain;

        // From here on the address is the text the pattern matched: characters left
        // around it by the scans (a "&", a closing full stop) belong to neither the
        // lookup, the stored row nor the site.
        QString address = ValidEmailIn(candidate);
        if (!address.isEmpty() && !EmailExists(address)) {
            // Stored at once, so that the same address later on this page or on
            // another one is known and does not count again.
            AddEmail(address);
            lFoundCount = SaturatingAdd(lFoundCount, 1);
            if (host.chkAudioEmail() == 1)
                host.PlaySoundFile(AppPath() + QStringLiteral("/sounds/foundemail.wav"));
            const QString site =
                QStringLiteral("http://www.") + address.mid(address.indexOf(QLatin1Char('@')) + 1) + QLatin1Char('/');
            QString tested = site;
            if (!known.IsKnownUrl(tested, lPagesFound)) {
                QString stored = site;
                AddWebsite(stored);
                stats.CountStat(ScanStatistics::PageFound);
            }
            stats.CountStat(ScanStatistics::LinkFound);
            lPagesFound = SaturatingAdd(lPagesFound, 1);
            host.SetStatusText(3, QStringLiteral("Found %1 emails").arg(lFoundCount));
            Yield();
        }

        // The domain part goes up to and including the stop character that ended it,
        // and no further: the next address may start right after it ("a@b.com,c@d.com").
        // A scan that ran to the end of the line leaves the line as it is.
        if (k <= line.size())
            line.remove(0, k - 1);
        return !Abandoned(serial);
    };

    bool going = true;
    for (qsizetype l = 0; l < lines.size() && going; ++l) {
        Yield();
        QString line = lines[l];
        line.replace(QLatin1String("%40"), QLatin1String("@"), Qt::CaseSensitive);
        line.replace(QLatin1String("%20"), QLatin1String(" "), Qt::CaseSensitive);
        line.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseSensitive);
        line.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseSensitive);
        while (going && line.contains(QLatin1Char('@')))
            going = handleAddress(line);
    }

    host.SetStatusText(2, QString());
    if (!Abandoned(serial))
        FetchNextPage(index);
}
