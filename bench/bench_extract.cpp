// Reading links out of pages, as the scan does it for every page it fetches: the
// "href=" normalisation that puts each link at the start of a line, then link
// extraction and resolution per line. Reported in MB/s of page text. Also the
// known-page test against a growing page history and queue, which should cost the
// same whatever their size.
#include <benchmark/benchmark.h>

#include <QStringList>
#include <QVector>

#include "scan/http_response.h"
#include "scan/known_pages.h"
#include "scan/scan_limits.h"
#include "scan/link_extraction.h"
#include "scan/link_resolution.h"
#include "base/list_items.h"
#include "base/text_utils.h"

namespace {

const QString kHost = QStringLiteral("www.bench-partner.com");
const QString kCurDir = QStringLiteral("www.bench-partner.com/resources/links/");
const QString kCrLf = QStringLiteral("\r\n");

// A small deterministic generator, so every run reads the same corpus.
struct Rng {
    quint64 s;
    quint64 next()
    {
        s += 0x9E3779B97F4A7C15ull;
        quint64 z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % quint64(n)); }
};

const char* const kWords[] = {"link",      "exchange", "partner",  "webmaster", "directory", "resources",
                              "reciprocal", "traffic",  "quality",  "articles",  "category",  "submit",
                              "free",      "listing",  "business", "services",  "travel",    "hosting",
                              "design",    "software", "the",      "and",       "for",       "with"};
constexpr int kWordCount = int(sizeof kWords / sizeof *kWords);

QString Words(Rng& rng, int n)
{
    QString s;
    for (int i = 0; i < n; ++i) {
        if (i)
            s += QLatin1Char(' ');
        s += QLatin1String(kWords[rng.below(kWordCount)]);
    }
    return s;
}

// One link target in one of the forms pages really use, followed or dropped alike.
QString Target(Rng& rng)
{
    const int n = rng.below(1000);
    switch (rng.below(16)) {
    case 0: return QStringLiteral("page%1.html").arg(n);
    case 1: return QStringLiteral("/articles/%1/index.html").arg(n);
    case 2: return QStringLiteral("../category%1.htm").arg(n % 40);
    case 3: return QStringLiteral("./detail.php?id=%1&amp;lang=en").arg(n);
    case 4: return QStringLiteral("http://www.site%1.com/links.html").arg(n);
    case 5: return QStringLiteral("https://secure%1.example.org/account/").arg(n % 20);
    case 6: return QStringLiteral("//cdn.example.net/lib/v%1/app.js").arg(n % 5);
    case 7: return QStringLiteral("/images/photo%1.jpg").arg(n);
    case 8: return QStringLiteral("mailto:info%1@bench-partner.com").arg(n % 9);
    case 9: return QStringLiteral("javascript:openWindow(%1)").arg(n);
    case 10: return QStringLiteral("#section%1").arg(n % 12);
    case 11: return QStringLiteral("sub/dir%1/list.asp?page=%2").arg(n % 30).arg(n);
    case 12: return QStringLiteral("http://bench-partner.com/go/%1").arg(n);
    case 13: return QStringLiteral("../../up/%1.html").arg(n);
    case 14: return QStringLiteral("/downloads/file%1.pdf").arg(n);
    default: return QStringLiteral("http://www.mysite.example/?ref=%1").arg(n);
    }
}

// One anchor, in the spellings found in the wild: quote styles, upper case, blanks.
QString Anchor(Rng& rng)
{
    const QString target = Target(rng);
    const QString text = Words(rng, 1 + rng.below(4));
    switch (rng.below(8)) {
    case 0: return QStringLiteral("<A HREF=\"%1\">%2</A>").arg(target, text);
    case 1: return QStringLiteral("<a href='%1' class=\"menu\">%2</a>").arg(target, text);
    case 2: return QStringLiteral("<a href=%1>%2</a>").arg(target, text);
    case 3: return QStringLiteral("<a href=  \"%1\" target=\"_blank\">%2</a>").arg(target, text);
    default: return QStringLiteral("<a href=\"%1\" title=\"%2\">%2</a>").arg(target, text);
    }
}

// A page of about `bytes` characters with `links` anchors spread through it.
QString Page(Rng& rng, int bytes, int links)
{
    const QString eol = rng.below(4) == 0 ? kCrLf : QStringLiteral("\n");
    QString p;
    p.reserve(bytes + 4096);
    p += QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">") + eol;
    p += QStringLiteral("<html><head><title>") + Words(rng, 6) + QStringLiteral("</title>") + eol;
    p += QStringLiteral("<meta name=\"description\" content=\"") + Words(rng, 20) + QStringLiteral("\">") + eol;
    p += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"/css/style.css\">") + eol;
    p += QStringLiteral("<script type=\"text/javascript\">") + eol;
    p += QStringLiteral("function openWindow(n) { window.open('/popup.html?n=' + n, 'w', 'width=400'); }") + eol;
    p += QStringLiteral("</script></head>") + eol + QStringLiteral("<body bgcolor=\"#FFFFFF\">") + eol;

    // Share the length out between links and text.
    const int textPieces = std::max(1, links / 3);
    int linksLeft = links;
    for (int piece = 0; piece < textPieces || linksLeft > 0; ++piece) {
        const int here = piece + 1 >= textPieces ? linksLeft : std::min(linksLeft, 1 + rng.below(6));
        linksLeft -= here;
        if (here > 0) {
            p += QStringLiteral("<table><tr>") + eol;
            for (int k = 0; k < here; ++k) {
                p += QStringLiteral("<td>") + Anchor(rng) + QStringLiteral("</td>");
                if (rng.below(2))
                    p += eol;
            }
            p += QStringLiteral("</tr></table>") + eol;
        }
        if (piece < textPieces) {
            const qsizetype end = p.size() + std::max<qsizetype>(200, (bytes - p.size()) / (textPieces - piece));
            p += QStringLiteral("<p>");
            while (p.size() < end) {
                p += Words(rng, 10);
                p += rng.below(3) == 0 ? eol : QStringLiteral(" ");
            }
            p += QStringLiteral("</p>") + eol;
        }
    }
    while (p.size() < bytes)
        p += QStringLiteral("<p>") + Words(rng, 12) + QStringLiteral("</p>") + eol;
    p += QStringLiteral("<p>Copyright &copy; Bench Partner. All rights reserved.</p></body></html>") + eol;
    return p;
}

struct Corpus {
    QVector<QString> pages;
    qint64 bytes = 0;
};

const Corpus& TheCorpus()
{
    static const Corpus corpus = [] {
        Corpus c;
        Rng rng{20240601};
        for (int i = 0; i < 64; ++i) {
            c.pages.append(Page(rng, 30 * 1024, 50 + rng.below(151)));
            c.bytes += c.pages.back().size();
        }
        return c;
    }();
    return corpus;
}



int ReadLinks(const QList<QStringView>& lines)
{
    int found = 0;
    for (const QStringView line : lines) {
        QString link = ExtractHrefLink(line);
        if (link.isEmpty())
            continue;
        ResolveLink(link, kHost, kCurDir);
        found += link.isEmpty() ? 0 : 1;
    }
    return found;
}

// The whole reading of a page: normalisation, split, extraction and resolution.
void BM_PagePipeline(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    int links = 0;
    for (auto _ : state) {
        for (const QString& page : corpus.pages) {
            const QString saved = NormaliseHrefs(page);
            links += ReadLinks(PageLineViews(saved));
        }
    }
    benchmark::DoNotOptimize(links);
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
    state.counters["links/page"] =
        benchmark::Counter(double(links) / double(state.iterations() * corpus.pages.size()));
}
BENCHMARK(BM_PagePipeline)->Unit(benchmark::kMillisecond);

// The normalisation and split alone.
void BM_HrefNormalise(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    qsizetype lines = 0;
    for (auto _ : state) {
        for (const QString& page : corpus.pages) {
            const QString saved = NormaliseHrefs(page);
            lines += PageLineViews(saved).size();
        }
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_HrefNormalise)->Unit(benchmark::kMillisecond);

// Extraction and resolution alone, over lines already split.
void BM_ExtractResolve(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    QVector<QString> saved;
    QVector<QList<QStringView>> split;
    for (const QString& page : corpus.pages)
        saved.append(NormaliseHrefs(page));
    for (const QString& page : saved)
        split.append(PageLineViews(page));
    int links = 0;
    for (auto _ : state) {
        for (const QList<QStringView>& lines : split)
            links += ReadLinks(lines);
    }
    benchmark::DoNotOptimize(links);
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_ExtractResolve)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Known-page test. Pages are addresses of one site as the scan queues them; a hit
// asks for a page that is there, a miss for one that is not (but shares most of
// its pieces with the stored ones, as a new page of the same site does).

QString SitePage(int i) { return QStringLiteral("bench.example/p%1.html").arg(i); }

// Arguments: number of entries, 1 for hits / 0 for misses, 0 to store them in the
// page history / 1 to put them in the page queue.
void BM_IsKnownUrl(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const bool hits = state.range(1) != 0;
    const bool inQueue = state.range(2) != 0;

    ListItems sites, queue;
    sites.add(QStringLiteral("bench.example"));
    KnownPages known(sites, queue);
    // History index 0 is never written by the scan; entries start at 1.
    for (int i = 1; i <= entries; ++i) {
        if (inQueue)
            queue.add(SitePage(i));
        else
            known.SetHistory(i, SitePage(i));
    }
    const qint32 top = inQueue ? 0 : entries;

    Rng rng{7};
    QVector<QString> queries;
    for (int q = 0; q < 1024; ++q)
        queries.append(SitePage(hits ? 1 + rng.below(entries) : entries + 1 + rng.below(entries)));

    qsizetype at = 0;
    int known_ = 0;
    for (auto _ : state) {
        QString link = queries[at];
        at = (at + 1) & 1023;
        known_ += known.IsKnownUrl(link, top) ? 1 : 0;
    }
    // Guards the set-up: a hit run that misses (or the reverse) measures nothing useful.
    if (known_ != (hits ? int(state.iterations()) : 0))
        state.SkipWithError("known-page answers differ from the set-up");
}
BENCHMARK(BM_IsKnownUrl)
    ->ArgNames({"entries", "hit", "queue"})
    ->ArgsProduct({{1000, 10000, 99999}, {1, 0}, {0, 1}});

// ---------------------------------------------------------------------------
// A response that N interim heads ("100 Continue") precede, in one arrival and in
// arrivals of 1000 bytes: the heads are dropped, the page framed. Should cost the
// same per head whatever N, as a server may send as many as it likes.

void BM_InterimHeads(benchmark::State& state)
{
    const int heads = int(state.range(0));
    const qsizetype arrival = state.range(1) != 0 ? 1000 : 0;
    const QByteArray page = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    QByteArray response = QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(heads) + page;
    for (auto _ : state) {
        HttpResponseReader reader;
        QByteArray kept;
        const qsizetype step = arrival > 0 ? arrival : response.size();
        for (qsizetype at = 0; at < response.size(); at += step)
            reader.Feed(QByteArrayView(response).sliced(at, std::min(step, response.size() - at)), kept,
                        kMaxPageBytes);
        if (kept != page || !reader.Complete())
            state.SkipWithError("the page is not the one after the heads");
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetBytesProcessed(state.iterations() * response.size());
}
BENCHMARK(BM_InterimHeads)
    ->ArgNames({"heads", "pieces"})
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
