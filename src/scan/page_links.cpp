// What happens to a page once it has arrived: hints about the site, the page files,
// and reading its links.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "scan/link_extraction.h"
#include "scan/link_resolution.h"
#include "scan/link_tests.h"
#include "scan/scan_engine.h"
#include "scan/web_fetch.h"
#include "shell/list_items.h"
#include "shell/services.h"
#include "shell/statistics.h"
#include "shell/text_utils.h"

namespace {

void Yield() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

constexpr qint64 kLineSliceMs = 10;

const char* const kRedirectMarkers[] = {"302 Found", "301 Moved Permanently", "<title>Document Moved</title>",
                                        "<title>Object moved</title>"};

// Writes a scratch page file: the page's bytes and a line break. The scan goes on
// whether or not it could.
void WriteScratch(const QString& name, QByteArrayView bytes)
{
    const QString path = AppPath() + QLatin1Char('/') + name;
    if (FileExists(path))
        QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes.data(), bytes.size());
        file.write("\r\n", 2);
    }
}


bool IsRedirectMarker(const QString& line)
{
    for (const char* marker : kRedirectMarkers)
        if (ContainsNoCase(line, QLatin1String(marker)))
            return true;
    return false;
}

QString CutBefore(const QString& text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    return at >= 0 ? text.left(at) : text;
}

} // namespace

void ScanEngine::EmulateWinsockClose(QString& page, int index)
{
    if (!bScanning)
        return;
    host.SetStatusText(1, QStringLiteral("Finished: ") + strHost + strPath);
    QString copy = page;
    SavePage(copy, index);
}

void ScanEngine::SavePage(QString& page, int index)
{
    CloseSocket();
    if (!bScanning)
        return;
    const quint64 serial = siteSerial;

    const QString domain = host.txtDomainText();
    if (!domain.isEmpty() && ContainsNoCase(page, domain)) {
        bRedirect = true;
        strNote = QStringLiteral("Possible Redirected URL");
        strRedirectPage = strCurUrl;
    }
    if (ContainsNoCase(page, QStringLiteral("You are seeing this text because")))
        strNote = QStringLiteral("Source Protected");
    // "<?" has no other case, so a page without it is not searched letter by letter.
    if (page.contains(QLatin1String("<?")) && ContainsNoCase(page, QStringLiteral("<?php")))
        strNote = QStringLiteral("Server Script Error");

    page = NormaliseHrefs(page);

    host.SetStatusText(2, QStringLiteral("Saving to HTML"));
    const QString pageFile = QStringLiteral("html%1.txt").arg(index);
    const QString flatFile = QStringLiteral("html2%1.txt").arg(index);

    WriteScratch(pageFile, {});
    Yield();
    if (Abandoned(serial))
        return;
    // Encoded once for both files: a page near the size bound is big, and every copy
    // of it holds up the window.
    QByteArray bytes = EncodeAnsi(page);
    WriteScratch(pageFile, bytes);
    Yield();
    if (Abandoned(serial))
        return;
    WriteScratch(flatFile, {});
    Yield();
    if (Abandoned(serial))
        return;

    // Without any line break: every CR LF, then every CR, then every LF removed. A
    // line break is one byte in the code page, so the bytes can go without them.
    bytes.removeIf([](char c) { return c == '\r' || c == '\n'; });
    WriteScratch(flatFile, bytes);
    bytes.clear();

    // Links are read from the page in memory; the files are scratch copies only.
    GetLinks(page, index);
}

void ScanEngine::GetLinks(const QString& pageText, int index)
{
    if (!bScanning)
        return;
    const quint64 serial = siteSerial;

    host.SetStatusText(2, QStringLiteral("Getting Links"));
    Yield();

    // No marker spans a line break, so a page without one has no line with one: one
    // search of the page instead of four of every line.
    bool pageHasMarker = false;
    for (const char* marker : kRedirectMarkers)
        pageHasMarker = pageHasMarker || ContainsNoCase(pageText, QLatin1String(marker));
    bool abandoned = Abandoned(serial);
    // Lines are taken one at a time: splitting a page of millions of lines at once
    // would hold up the window for seconds.
    PageLineReader reader(pageText);
    QStringView next;
    // Clicks and timers get their turn between lines, a few times a second on a
    // long page rather than at every line.
    QElapsedTimer slice;
    slice.start();
    while (!abandoned && reader.next(next)) {
        if (slice.elapsed() >= kLineSliceMs) {
            Yield();
            slice.restart();
            if ((abandoned = Abandoned(serial)))
                break;
        }
        const QString line = next.toString();
        if (!bEmulate && pageHasMarker && IsRedirectMarker(line)) {
            FollowRedirect(line, reader, serial);
            return;
        }
        abandoned = !LinkFromLine(line, serial);
    }

    host.SetStatusText(2, QString());
    bEmulate = false;
    if (abandoned || Abandoned(serial))
        return;
    if (host.chkRedirect() == 1 && bRedirect && !bLinkFound)
        cmdNextSearch_Click();
    else
        FetchNextPage(index);
}

void ScanEngine::FollowRedirect(const QString& markerLine, PageLineReader rest, quint64 serial)
{
    QString target;
    QString line = markerLine;
    for (QStringView next;; line = next.toString()) {
        if (!ContainsNoCase(line, QStringLiteral("href="))) {
            if (!rest.next(next))
                break;
            continue;
        }
        target = CutBefore(line, QLatin1Char(' '));
        target = CutBefore(target, QLatin1Char('<'));
        target = CutBefore(target, QLatin1Char('>'));
        for (const char* gone : {"href=", ">here</a></body", "\"", "'", " "})
            target = ReplaceNoCase(target, QLatin1String(gone), {});
        break;
    }
    if (target.isEmpty())
        target = strCurUrl;

    QString fetched = GetUrlSource(target);
    // The fetch let other events run: the scan may have stopped or moved on.
    if (Abandoned(serial)) {
        host.SetStatusText(2, QString());
        return;
    }
    bEmulate = true;
    SavePage(fetched, 0);
}

bool ScanEngine::LinkFromLine(const QString& line, quint64 serial)
{
    QString link = ExtractHrefLink(line);
    if (link.isEmpty())
        return true;
    ResolveLink(link, strHost, strCurDir);

    if (!known.IsKnownUrl(link, lPagesFound) && IsInternalLink(link, List1, strCurDir)) {
        lPagesFound = SaturatingAdd(lPagesFound, 1);
        stats.CountStat(ScanStatistics::PageFound);
        List2.add(link);
        if (lPagesFound >= 0 && lPagesFound < kHistorySize) {
            strPages[lPagesFound] = link;
            known.SetHistory(lPagesFound, link);
        }
    }

    // The page's address takes the result rows' form at every link; the rows are
    // searched only for a link that would make a row, so a site with many rows is
    // not searched for every link of every page.
    NormaliseLinkingUrl(strCurUrl);
    QString status;
    const QString domain = host.txtDomainText();
    if (IsDirectLink(link, domain)) {
        status = QStringLiteral("Direct Link");
    } else {
        QString hostOfLink = link;
        if (!IsDomainLink(hostOfLink, domain))
            return true;
        status = QStringLiteral("Domain Link");
    }
    if (AnyRowContains(siteRowUrls, strCurUrl))
        return true;

    lFoundCount = SaturatingAdd(lFoundCount, 1);
    iLinksFound = SaturatingAdd(iLinksFound, 1);
    lLinkNo = SaturatingAdd(lLinkNo, 1);
    AddResultRow(status, ThreeDigits(lLinkNo), strCurUrl, kIconLink, kColorBlue);
    siteRowUrls.append(strCurUrl);
    bLinkFound = true;
    if (host.chkAudioEmail() == 1)
        host.PlaySoundFile(AppPath() + QStringLiteral("/sounds/foundemail.wav"));
    stats.CountStat(ScanStatistics::LinkFound);
    lPagesFound = SaturatingAdd(lPagesFound, 1);
    host.SetStatusText(3, QStringLiteral("Found %1 links").arg(lFoundCount));
    Yield();
    return !Abandoned(serial);
}
