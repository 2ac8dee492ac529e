// What happens to a page once it has arrived: hints about the site, the page files,
// and reading its links.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/fold_search.h"
#include "scan/link_extraction.h"
#include "scan/link_resolution.h"
#include "scan/link_tests.h"
#include "scan/scan_engine.h"
#include "scan/web_fetch.h"
#include "base/list_items.h"
#include "base/services.h"
#include "base/statistics.h"
#include "base/text_utils.h"

namespace {

constexpr qint64 kLineSliceMs = 10;

const char* const kRedirectMarkers[] = {"302 Found", "301 Moved Permanently", "<title>Document Moved</title>",
                                        "<title>Object moved</title>"};

// A page file stays open from write to write: opening and closing it cost more than
// the write. The descriptor is written through only while the name still leads to
// the very file it holds, as a regular file with one name.
struct KeptPageFile {
    QByteArray path;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};
thread_local KeptPageFile keptPageFiles[2]; // the page file and the flat file
thread_local int nextKeptPageFile = 0;

void CloseKept(KeptPageFile& kept)
{
    if (kept.fd >= 0)
        ::close(kept.fd);
    kept = KeptPageFile();
}

// The descriptor to write `path` through and the file's present size; -1 when the
// file can be neither opened nor created.
int PageFileDescriptor(const QByteArray& path, off_t& size)
{
    KeptPageFile* slot = nullptr;
    for (KeptPageFile& kept : keptPageFiles) {
        if (kept.fd >= 0 && kept.path == path)
            slot = &kept;
    }
    struct stat st {};
    if (slot) {
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
            st.st_dev == slot->dev && st.st_ino == slot->ino) {
            size = st.st_size;
            return slot->fd;
        }
        CloseKept(*slot); // replaced, linked or gone: opened anew below
    } else {
        slot = &keptPageFiles[nextKeptPageFile];
        nextKeptPageFile = (nextKeptPageFile + 1) % 2;
        CloseKept(*slot);
    }

    // O_NONBLOCK: a pipe in the file's place must not hold the scan up.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ::unlink(path.constData());
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
    }
    slot->path = path;
    slot->fd = fd;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    size = st.st_size;
    return fd;
}

// Writes a scratch page file: the text in the single-byte code page, then CR LF.
// The scan goes on whether or not it could.
//
// The file is written over in place rather than deleted and created again: the
// scan writes four times a page, and creating and deleting files costs the file
// system far more than writing into one. A plain truncation is no way out either:
// truncating a file to nothing makes ext4 write it out at close. Only a regular
// file with one name is written over; anything else (a link, a file under more
// names) is deleted first, as before, so nothing outside the folder changes.
void WriteScratch(const QString& name, QStringView text)
{
    const QByteArray path = QFile::encodeName(AppPath() + QLatin1Char('/') + name);
    thread_local QByteArray bytes;
    bytes.resize(text.size() + 2);
    EncodeAnsiTo(text, bytes.data());
    bytes[text.size()] = '\r';
    bytes[text.size() + 1] = '\n';
    const size_t size = size_t(bytes.size());

    off_t before = 0;
    const int fd = PageFileDescriptor(path, before);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (before > off_t(done))
        (void)::ftruncate(fd, off_t(done));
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

void CloseKeptPageFiles()
{
    for (KeptPageFile& kept : keptPageFiles)
        CloseKept(kept);
}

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
    if (!domain.isEmpty() && FoldSearch::ContainsNoCase(page, domain)) {
        bRedirect = true;
        strNote = QStringLiteral("Possible Redirected URL");
        strRedirectPage = strCurUrl;
    }
    if (FoldSearch::ContainsNoCase(page, QLatin1StringView("You are seeing this text because")))
        strNote = QStringLiteral("Source Protected");
    if (FoldSearch::ContainsNoCase(page, QLatin1StringView("<?php")))
        strNote = QStringLiteral("Server Script Error");

    page = NormaliseHrefs(page);

    host.SetStatusText(2, QStringLiteral("Saving to HTML"));
    const QString pageFile = QStringLiteral("html%1.txt").arg(index);
    const QString flatFile = QStringLiteral("html2%1.txt").arg(index);

    WriteScratch(pageFile, {});
    YieldToEvents();
    if (Abandoned(serial))
        return;
    WriteScratch(pageFile, page);
    YieldToEvents();
    if (Abandoned(serial))
        return;
    WriteScratch(flatFile, {});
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
    WithoutLineBreaksInto(lines, flat);
    page = flat;
    WriteScratch(flatFile, page);

    GetLinks(lines, index);
}

void ScanEngine::GetLinks(const QString& pageText, int index)
{
    if (!bScanning)
        return;
    const quint64 serial = siteSerial;

    host.SetStatusText(2, QStringLiteral("Getting Links"));
    YieldToEvents();

    const QList<QStringView> lines = PageLineViews(pageText);
    // No marker spans a line break, so a page without one has no line with one: one
    // search of the page instead of four of every line.
    // All markers but the first hold "moved": a page without it is searched twice, not
    // four times.
    bool pageHasMarker = FoldSearch::ContainsNoCase(pageText, QLatin1StringView(kRedirectMarkers[0]));
    if (!pageHasMarker && FoldSearch::ContainsNoCase(pageText, QLatin1StringView("moved"))) {
        for (const char* marker : kRedirectMarkers)
            pageHasMarker = pageHasMarker || FoldSearch::ContainsNoCase(pageText, QLatin1StringView(marker));
    }
    bool abandoned = Abandoned(serial);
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

    QString fetched = GetUrlSource(target);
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
    QString link = ExtractHrefLink(line);
    if (link.isEmpty())
        return true;
    ResolveLink(link, strHost, strCurDir);

    if (!known.IsKnownUrl(link, lPagesFound) && IsInternalLink(link, List1, strCurDir)) {
        lPagesFound = SaturatingAdd(lPagesFound, 1);
        stats.CountStat(ScanStatistics::PageFound);
        // The history first: the known-page index then need not index the queue row.
        if (lPagesFound >= 0 && lPagesFound < kHistorySize) {
            strPages[lPagesFound] = link;
            known.SetHistory(lPagesFound, link);
        }
        List2.add(link);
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
