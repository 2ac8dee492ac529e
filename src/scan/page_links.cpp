// What happens to a page once it has arrived: hints about the site, the page files,
// and reading its links.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <iterator>

#include "base/fold_search.h"
#include "scan/link_extraction.h"
#include "scan/link_resolution.h"
#include "scan/link_tests.h"
#include "scan/scan_engine.h"
#include "scan/web_fetch.h"
#include "base/code_page.h"
#include "base/list_items.h"
#include "base/services.h"
#include "base/statistics.h"
#include "base/text_utils.h"
#include "base/yield.h"

namespace {

constexpr qint64 kLineSliceMs = 10;

const char* const kRedirectMarkers[] = {"302 Found", "301 Moved Permanently", "<title>Document Moved</title>",
                                        "<title>Object moved</title>"};

// Writes a scratch page file: the text in the single-byte code page, then CR LF,
// over the old one in place (the scan writes four a page), a piece at a time with
// slices.goOn() between them. The scan goes on whether or not it could; false only
// when goOn() said no, the file then holding the start of the text.
bool WriteScratch(const QString& name, QStringView text, SlicedYield& slices)
{
    ScratchFileWriter file(AppPath() + QLatin1Char('/') + name);
    thread_local QByteArray bytes;
    for (qsizetype at = 0;; at += kLongTextChars) {
        const qsizetype n = std::min(kLongTextChars, text.size() - at);
        const bool last = at + n == text.size();
        bytes.resize(n + (last ? 2 : 0));
        EncodeAnsiTo(text.sliced(at, n), bytes.data());
        if (last) {
            bytes[n] = '\r';
            bytes[n + 1] = '\n';
        }
        file.write(bytes);
        if (last)
            break;
        if (!slices.goOn())
            return false;
    }
    file.finish();
    return true;
}

// Whether the page holds the needle, ignoring case, searched a piece at a time with
// slices.goOn() between them; nothing once it said no. The pieces overlap by the
// needle's length less one, so a match across two is found. A needle Qt must fold
// (not ASCII) is searched in one go.
template <typename Needle>
std::optional<bool> PageContains(QStringView page, Needle needle, SlicedYield& slices)
{
    if (needle.isEmpty() || !FoldSearch::IsAscii(needle))
        return FoldSearch::ContainsNoCase(page, needle);
    for (qsizetype from = 0;;) {
        const qsizetype end = std::min(page.size(), from + kLongTextChars + needle.size() - 1);
        if (FoldSearch::IndexOfNoCase(page.first(end), needle, from) >= 0)
            return true;
        if (end == page.size())
            return false;
        from = end - needle.size() + 1;
        if (!slices.goOn())
            return std::nullopt;
    }
}

bool IsRedirectMarker(QStringView line)
{
    for (const char* marker : kRedirectMarkers)
        if (FoldSearch::ContainsNoCase(line, QLatin1StringView(marker)))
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
    // The long steps on a big page take turns between their pieces; after each, a page
    // no longer wanted is dropped as after the yields between the files.
    const char* step = "hints";
    const AutomationYield turn = PageTurn(step, [this, serial] { return !Abandoned(serial); });
    SlicedYield slices(turn, PageSliceMs());

    // The page is searched for all three hints before any is noted, so a page dropped
    // meanwhile notes none.
    const QString domain = host.txtDomainText();
    const std::optional<bool> hasDomain = domain.isEmpty() ? false : PageContains(page, QStringView(domain), slices);
    if (!hasDomain)
        return;
    const std::optional<bool> protectedSource =
        PageContains(page, QLatin1StringView("You are seeing this text because"), slices);
    if (!protectedSource)
        return;
    const std::optional<bool> scriptError = PageContains(page, QLatin1StringView("<?php"), slices);
    if (!scriptError)
        return;
    if (*hasDomain) {
        bRedirect = true;
        strNote = QStringLiteral("Possible Redirected URL");
        strRedirectPage = strCurUrl;
    }
    if (*protectedSource)
        strNote = QStringLiteral("Source Protected");
    if (*scriptError)
        strNote = QStringLiteral("Server Script Error");

    step = "hrefs";
    std::optional<QString> normalised = NormaliseHrefs(page, slices);
    if (!normalised)
        return;
    page = std::move(*normalised);

    host.SetStatusText(2, QStringLiteral("Saving to HTML"));
    const QString pageFile = QStringLiteral("html%1.txt").arg(index);
    const QString flatFile = QStringLiteral("html2%1.txt").arg(index);

    WriteScratch(pageFile, {}, slices);
    YieldToEvents();
    if (Abandoned(serial))
        return;
    step = "page file";
    if (!WriteScratch(pageFile, page, slices))
        return;
    YieldToEvents();
    if (Abandoned(serial))
        return;
    WriteScratch(flatFile, {}, slices);
    YieldToEvents();
    if (Abandoned(serial))
        return;

    // Links are read from the page in memory; the files are scratch copies only.
    // Removing every CR LF, then every CR, then every LF removes every CR and LF.
    // The flat text goes into a buffer kept from page to page: by the next page the
    // caller has let go of it, so it is filled without a new allocation.
    const QString lines = page;
    thread_local QString flat;
    if (flat.capacity() > 4 * std::max<qsizetype>(lines.size(), 1 << 16))
        flat = QString(); // not held for ever after one huge page
    step = "line breaks";
    if (!WithoutLineBreaksInto(lines, flat, slices))
        return;
    page = flat;
    step = "flat file";
    if (!WriteScratch(flatFile, page, slices))
        return;

    GetLinks(lines, index);
}

void ScanEngine::GetLinks(const QString& pageText, int index)
{
    if (!bScanning)
        return;
    const quint64 serial = siteSerial;

    host.SetStatusText(2, QStringLiteral("Getting Links"));
    YieldToEvents();

    const char* step = "lines";
    const AutomationYield turn = PageTurn(step, [this, serial] { return !Abandoned(serial); });
    SlicedYield slices(turn, PageSliceMs());
    QList<QStringView> lines;
    bool pageHasMarker = false;
    // False when the page was dropped in a turn.
    const auto readPage = [&] {
        std::optional<QList<QStringView>> views = PageLineViews(pageText, slices);
        if (!views)
            return false;
        lines = std::move(*views);
        step = "markers";
        // No marker spans a line break, so a page without one has no line with one: one
        // search of the page instead of four of every line.
        // All markers but the first hold "moved": a page without it is searched twice, not
        // four times.
        std::optional<bool> has = PageContains(pageText, QLatin1StringView(kRedirectMarkers[0]), slices);
        if (!has)
            return false;
        if (!*has) {
            const std::optional<bool> moved = PageContains(pageText, QLatin1StringView("moved"), slices);
            if (!moved)
                return false;
            const auto end = std::end(kRedirectMarkers);
            for (auto marker = std::next(std::begin(kRedirectMarkers)); *moved && !*has && marker != end; ++marker) {
                has = PageContains(pageText, QLatin1StringView(*marker), slices);
                if (!has)
                    return false;
            }
        }
        pageHasMarker = *has;
        return true;
    };
    bool abandoned = !readPage() || Abandoned(serial);
    // Clicks and timers get their turn between lines, a few times a second on a
    // long page rather than at every line.
    QElapsedTimer slice;
    slice.start();
    for (qsizetype i = 0; i < lines.size() && !abandoned; ++i) {
        if (slice.elapsed() >= kLineSliceMs) {
            YieldToEvents();
            slice.restart();
            if ((abandoned = Abandoned(serial)))
                break;
        }
        const QStringView line = lines[i];
        if (!bEmulate && pageHasMarker && IsRedirectMarker(line)) {
            FollowRedirect(lines, i, serial);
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

void ScanEngine::FollowRedirect(const QList<QStringView>& lines, qsizetype markerLine, quint64 serial)
{
    QString target;
    for (qsizetype i = markerLine; i < lines.size(); ++i) {
        if (!FoldSearch::ContainsNoCase(lines[i], QLatin1StringView("href=")))
            continue;
        target = CutBefore(lines[i].toString(), QLatin1Char(' '));
        target = CutBefore(target, QLatin1Char('<'));
        target = CutBefore(target, QLatin1Char('>'));
        for (const char* gone : {"href=", ">here</a></body", "\"", "'", " "})
            target = ReplaceNoCase(target, QLatin1String(gone), {});
        break;
    }
    if (target.isEmpty())
        target = strCurUrl;

    // A Stop or Next handled while the fetch waits ends it at once; a target that keeps
    // the scan waiting longer than a page may is given up as a page would be.
    QString fetched = GetUrlSource(target, [this, serial] { return !Abandoned(serial); }, timeout);
    // The fetch let other events run: the scan may have stopped or moved on.
    if (Abandoned(serial)) {
        host.SetStatusText(2, QString());
        return;
    }
    bEmulate = true;
    SavePage(fetched, 0);
}

bool ScanEngine::LinkFromLine(QStringView line, quint64 serial)
{
    // A link of megabytes is copied a piece at a time, and takes milliseconds at each
    // step: other events run between the pieces and between the steps.
    const AutomationYield turns = SliceTurns(line.size(), serial);
    SlicedYield slices(turns, PageSliceMs());
    std::optional<QString> extracted = ExtractHrefLink(line, slices);
    if (!extracted)
        return false;
    QString link = std::move(*extracted);
    if (link.isEmpty())
        return true;
    auto turn = [&] { return TurnAfterLongText(link.size(), serial); };
    if (!turn())
        return false;
    if (!ResolveLink(link, strHost, strCurDir, slices))
        return false;
    if (!turn())
        return false;
    const bool isKnown = known.IsKnownUrl(link, lPagesFound);
    if (!turn())
        return false;
    if (!isKnown && IsInternalLink(link, List1, strCurDir)) {
        lPagesFound = SaturatingAdd(lPagesFound, 1);
        stats.CountStat(ScanStatistics::PageFound);
        // The history first: the known-page index then need not index the queue row.
        if (lPagesFound >= 0 && lPagesFound < kPageHistorySize) {
            strPages[lPagesFound] = link;
            known.SetHistory(lPagesFound, link);
        }
        List2.add(link);
        if (!turn())
            return false;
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
        if (!IsDomainLinkOf(link, domain))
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
    YieldToEvents();
    return !Abandoned(serial);
}
