// Whole-scan throughput, the scan engine beside wget: a generated site on disk, served
// on 127.0.0.1 by a process other than the ones measured (nginx, else a child of this
// benchmark's), crawled by the engine and by wget, each a process of its own timed
// from fork to exit, in pairs that alternate which crawler goes first.
//
//   bench_scan [--shape flat|deep] [--pages N]... [--links K] [--pairs P] [--no-wget]
//              [--own-server] [--keep-site DIR]
//
// The engine runs in a child of this program started again with --run-engine, under a
// headless host. Both crawlers reach the site at 127.0.0.1:port and name its host in
// their requests: the engine through its endpoint override, wget through its proxy
// setting (which sends the whole address, so links with the host stay on the site).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/test_hooks.h"
#include "bench_host.h"
#include "bench_process.h"
#include "bench_site.h"
#include "scan/scan_engine.h"
#include "base/list_items.h"
#include "base/statistics.h"

namespace {

// The addresses of the pages read go into a digest, in order, so two builds of the
// engine can be compared run by run.

quint64 Fnv(quint64 h, QStringView text)
{
    // FNV-1a, taken over UTF-16 units instead of bytes. Each step depends on the one before, so
    // the order of the characters counts.
    for (const QChar c : text)
        h = (h ^ c.unicode()) * 0x100000001B3ull;
    // The end mark keeps neighbouring texts apart: without it "ab" then "c" would give the same
    // digest as "a" then "bc".
    return (h ^ 0xFFFF) * 0x100000001B3ull;
}

// Folds a list's rows, from 1 on, into one number: text, further columns, icon and colour.
// `columns` counts the row's text as the first, so 4 takes in the text and sub-items 1 to 3. An
// empty list yields the starting value.
quint64 ListDigest(const ListItems& list, int columns)
{
    quint64 h = 0xCBF29CE484222325ull;
    for (int row = 1; row <= list.count(); ++row) {
        h = Fnv(h, list.text(row));
        for (int c = 1; c < columns; ++c)
            h = Fnv(h, list.subItem(row, c));
        h = (h ^ quint64(list.smallIcon(row))) * 0x100000001B3ull;
        h = (h ^ quint64(list.foreColor(row))) * 0x100000001B3ull;
    }
    return h;
}

// Latin-1 turns each byte into one character, so the digest covers the exact bytes whatever their
// encoding. An unreadable file gives 0, while an empty one gives a value other than 0, so the two
// can be told apart.
quint64 FileDigest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return Fnv(0xCBF29CE484222325ull, QString::fromLatin1(f.readAll()));
}

// The measured child: one whole scan of the site, then a line of results on stdout.
int RunEngineChild(quint16 port, const QString& scratch, const QString& site, const QString& ownDomain)
{
    // Both overrides are in place before the engine is built. The two page files digested at the
    // end are looked for in this same scratch folder.
    SetAppPathForTests(scratch);
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), port);

    bench::QuietHost host(ownDomain, 0); // no page limit
    quint64 pagesDigest = 0xCBF29CE484222325ull;
    long pagesRead = 0;
    // A page counts as read when panel 1 shows a text starting with "Finished: ". The whole text
    // enters the digest, so a change in its wording alters the digest just as a change in the
    // order of pages does.
    host.onStatus = [&](int panel, const QString& text) {
        if (panel == 1 && text.startsWith(QLatin1String("Finished: "))) {
            pagesDigest = Fnv(pagesDigest, text);
            ++pagesRead;
        }
    };
    ListItems List1, List2, List3, lstErr;
    AddScanListColumns(List1, List3, lstErr);
    const int row = List1.add(site);
    List1.setSubItem(row, 1, QStringLiteral("1"));
    ScanStatistics stats;
    ScanEngine engine(host, List1, List2, List3, lstErr, stats);

    // The report may arrive while Command1_Click is still running. A quit() before exec() has no
    // effect on the loop, so `stopped` remembers it; without the flag the loop could then wait for
    // a report that has already come.
    QEventLoop loop;
    bool stopped = false;
    host.onReport = [&] {
        stopped = true;
        loop.quit();
    };
    // Taken after the lists and the engine exist but before the scan starts, so the growth
    // computed from it leaves out the cost of starting the program.
    const long startKiB = bench::StatusKiB("VmRSS");
    engine.Command1_Click();
    if (!stopped)
        loop.exec();
    // Everything the run leaves that a change of the engine must not change.
    std::printf("engine-result ok=%d start_kib=%ld pages_read=%ld result_rows=%d error_rows=%d "
                "scanned=%d found=%d links=%d pages_digest=%016llx rows_digest=%016llx errors_digest=%016llx "
                "page_file=%016llx flat_file=%016llx\n",
                stopped ? 1 : 0, startKiB, pagesRead, List3.count(), lstErr.count(), stats.lStatPagesScanned,
                stats.lStatPagesFound, stats.lStatLinksFound, (unsigned long long)pagesDigest,
                (unsigned long long)ListDigest(List3, 4), (unsigned long long)ListDigest(lstErr, 2),
                (unsigned long long)FileDigest(scratch + QStringLiteral("/html0.txt")),
                (unsigned long long)FileDigest(scratch + QStringLiteral("/html20.txt")));
    std::fflush(stdout);
    // The exit status repeats the ok field, so a run that did not reach its report also fails the
    // check in RunProcess.
    return stopped ? 0 : 1;
}

// What one crawler run yields, beyond what the process itself shows. The added numbers start at
// -1, meaning unknown, and PrintRun leaves out or does not judge those that stay so.
struct RunResult : bench::ProcessRun {
    long startKiB = -1;   // engine: resident size before Start
    long requests = -1;   // as the server counted them
    long notFound = -1;
    std::string report;   // engine: its result line
};

// The crawler's peak is read from /proc as it exits (see RunProcess).
RunResult RunTraced(std::vector<std::string> args, const std::string& output)
{
    // Assigns the base part alone; the fields RunResult adds keep their -1 until the caller fills
    // them.
    RunResult r;
    static_cast<bench::ProcessRun&>(r) = bench::RunProcess(std::move(args), output, true);
    return r;
}

// An empty folder for a crawler's files.
QString FreshFolder(const QString& path)
{
    // Removed before it is made again, so that no file of an earlier run can be taken for a result
    // of this one.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// Measures one engine run. The child writes its result line to a file, from which the fields are
// read once it has ended.
RunResult RunEngine(bench::SiteServer& server, const bench::SiteInfo& site, const std::string& self,
                    const QString& scratch)
{
    const QString folder = FreshFolder(scratch + QStringLiteral("/engine"));
    const std::string output = (scratch + QStringLiteral("/engine.out")).toStdString();
    // Reset directly before the run and read directly after it, so the counts belong to this
    // crawler alone; both crawlers share one server.
    server.resetCounts();
    // The order must match what main() expects after --run-engine: port, scratch folder, site, own
    // domain. With the program's path that makes the six arguments it tests for.
    RunResult r = RunTraced({self, "--run-engine", std::to_string(server.port()), folder.toStdString(), site.host,
                              site.ownDomain},
                             output);
    r.requests = server.requests();
    r.notFound = server.notFound();
    r.report = bench::ReadAll(output);
    // The line is printed inside other lines later, so its own line end has to go.
    while (!r.report.empty() && r.report.back() == '\n')
        r.report.pop_back();
    r.startKiB = long(bench::Field(r.report, "start_kib"));
    // Stricter than a clean exit: the scan must have reported its end without a single error row.
    // A missing field reads as -1 and therefore fails both tests.
    r.ok = r.ok && bench::Field(r.report, "ok") == 1 && bench::Field(r.report, "error_rows") == 0;
    return r;
}

// The counterpart of RunEngine. wget prints no result line, so its output is discarded, `report`
// stays empty and startKiB stays -1.
RunResult RunWget(bench::SiteServer& server, const bench::SiteInfo& site, const std::string& wget,
                  const QString& scratch)
{
    const QString folder = FreshFolder(scratch + QStringLiteral("/wget"));
    server.resetCounts();
    RunResult r =
        RunTraced(bench::WgetArgs(wget, folder.toStdString(), server.port(), site.entryUrl()), std::string());
    r.requests = server.requests();
    r.notFound = server.notFound();
    return r;
}

// Prints one run with its times per page. For 2000 pages in 4 s that is 500 pages/s and 2000
// us/page; the CPU time is divided in the same way.
void PrintRun(const char* who, const RunResult& r, int pages)
{
    std::printf("  %-6s %8.3f s  %8.1f pages/s  %7.1f us/page  cpu %6.1f us/page  peak %6.1f MiB", who, r.seconds,
                pages / r.seconds, r.seconds * 1e6 / pages, r.cpu * 1e6 / pages, r.peakKiB / 1024.0);
    // Known for the engine but not for wget, where the start size remains -1.
    if (r.startKiB >= 0)
        std::printf(" (%.1f at start)", r.startKiB / 1024.0);
    std::printf("  requests %ld", r.requests);
    if (r.notFound > 0)
        std::printf(", %ld not found", r.notFound);
    std::printf("\n");
    if (!r.ok)
        std::printf("  %-6s WARNING: the run did not end cleanly\n", who);
    // The rates divide by the pages generated, so they hold only if the crawler asked for that
    // many. A count of -1 means the server could not tell, and raises no warning.
    if (r.requests >= 0 && r.requests != pages)
        std::printf("  %-6s WARNING: %ld requests for %d pages; the figures do not compare\n", who, r.requests, pages);
}

void Usage()
{
    std::fprintf(stderr, "usage: bench_scan [--shape flat|deep] [--pages N]... [--links K] [--pairs P] [--no-wget]\n"
                         "                  [--own-server] [--keep-site DIR]\n");
}

} // namespace

int main(int argc, char** argv)
{
    // The child's mode is checked before the options are parsed, since --run-engine is not an
    // option the loop below would accept.
    if (argc == 6 && std::strcmp(argv[1], "--run-engine") == 0) {
        QCoreApplication app(argc, argv);
        return RunEngineChild(quint16(std::atoi(argv[2])), QString::fromLocal8Bit(argv[3]),
                              QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    }
    QCoreApplication app(argc, argv);

    std::vector<int> sizes;
    int links = 20;
    int pairs = 9;
    bool useWget = true;
    bool preferNginx = true;
    bench::SiteShape shape = bench::SiteShape::Deep;
    QString keepSite;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        bool good = true;
        // A value option standing last matches none of the branches that need a value, so it drops
        // to the final else and brings up the usage text.
        const bool hasValue = i + 1 < args.size();
        // May be given repeatedly; each size gets a site of its own and a line in the closing
        // table.
        if (args[i] == QLatin1String("--pages") && hasValue)
            sizes.push_back(args[++i].toInt(&good));
        else if (args[i] == QLatin1String("--links") && hasValue)
            links = args[++i].toInt(&good);
        else if (args[i] == QLatin1String("--pairs") && hasValue)
            pairs = args[++i].toInt(&good);
        else if (args[i] == QLatin1String("--shape") && hasValue)
            good = bench::ParseShape(args[++i].toStdString(), shape);
        else if (args[i] == QLatin1String("--keep-site") && hasValue)
            keepSite = args[++i];
        else if (args[i] == QLatin1String("--no-wget"))
            useWget = false;
        else if (args[i] == QLatin1String("--own-server"))
            preferNginx = false;
        else
            good = false;
        // Checked after each argument, so looking at the newest size is enough to have checked
        // them all.
        if (!good || (!sizes.empty() && (sizes.back() < 1 || sizes.back() > 99000)) || links < 1 || pairs < 1) {
            Usage();
            return 2;
        }
    }
    if (sizes.empty())
        sizes.push_back(2000);

    std::string wget;
    if (useWget) {
        // From here on an empty `wget` means that the engine runs alone, whether by choice or
        // because wget is not installed.
        wget = QStandardPaths::findExecutable(QStringLiteral("wget")).toStdString();
        if (wget.empty())
            std::printf("wget not found: only the engine is measured (scripts/install-deps installs it)\n");
    }
    // The path under which this program starts itself again as the measured engine.
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot create a scratch folder\n");
        return 1;
    }

    // One line of the closing table, holding the medians for one site size. A wgetRate of 0 marks
    // a row without wget.
    struct Row {
        int pages;
        double engineRate, wgetRate, ratio, ratioLow, ratioHigh, engineCpu, wgetCpu;
        long engineGrowthKiB, enginePeakKiB, wgetPeakKiB;
    };
    std::vector<Row> rows;
    for (const int pages : sizes) {
        const QString siteDir = !keepSite.isEmpty() ? keepSite : scratch.path() + QStringLiteral("/site");
        // Empties the folder first, including one named with --keep-site: whatever it held is
        // lost. With several sizes each site replaces the one before, so the last one is what
        // remains.
        QDir(siteDir).removeRecursively();
        const bench::SiteInfo site = bench::GenerateSite(shape, pages, siteDir.toStdString(), links);
        if (!site.ok) {
            std::fprintf(stderr, "cannot write the site to %s\n", qPrintable(siteDir));
            return 1;
        }
        bench::SiteServer server;
        if (!server.start(siteDir.toStdString(), preferNginx)) {
            std::fprintf(stderr, "no server for the site: %s\n", server.error().c_str());
            return 1;
        }
        std::printf("site: %s, %d pages in %d folders, %.1f KB a page, %d page links a page, %d pages link the own "
                    "domain; served by %s on port %u\n",
                    bench::ShapeName(shape), site.pages, site.folders, double(site.bytes) / site.pages / 1000.0, links,
                    site.ownDomainPages, server.kind(), server.port());
        std::fflush(stdout);

        std::vector<double> engineRates, wgetRates, ratios, engineCpu, wgetCpu, engineGrowth, enginePeak, wgetPeak;
        std::string firstReport;
        const int runs = wget.empty() ? pairs : pairs;
        for (int pair = 0; pair < runs; ++pair) {
            std::printf("pair %d (load %s)\n", pair + 1, bench::LoadAverage().c_str());
            RunResult e, w;
            // Pairs 0, 2, 4 start with the engine, the others with wget, so being first or second
            // does not favour one crawler. In pair 1 turn 0 the test below reads true == false,
            // which sends wget ahead.
            const bool engineFirst = pair % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == engineFirst) {
                    e = RunEngine(server, site, self, scratch.path());
                    PrintRun("engine", e, site.pages);
                    // The comparison begins at " pages_read" because the start size printed before
                    // it may vary from run to run. A field that may differ between equal scans
                    // therefore belongs ahead of pages_read in the result line.
                    if (firstReport.empty())
                        firstReport = e.report;
                    else if (e.report.substr(e.report.find(" pages_read")) !=
                             firstReport.substr(firstReport.find(" pages_read")))
                        std::printf("  engine WARNING: results differ from the first run:\n    %s\n", e.report.c_str());
                } else if (!wget.empty()) {
                    w = RunWget(server, site, wget, scratch.path());
                    PrintRun("wget", w, site.pages);
                }
            }
            std::fflush(stdout);
            engineRates.push_back(site.pages / e.seconds);
            engineCpu.push_back(e.cpu * 1e6 / site.pages);
            enginePeak.push_back(double(e.peakKiB));
            // Peak less start size: what the scan itself added, in KiB.
            engineGrowth.push_back(double(e.peakKiB - e.startKiB));
            if (!wget.empty()) {
                wgetRates.push_back(site.pages / w.seconds);
                wgetCpu.push_back(w.cpu * 1e6 / site.pages);
                wgetPeak.push_back(double(w.peakKiB));
                // The ratio is formed within the pair, so a load that slows both runs largely
                // cancels out. An engine at 500 pages/s beside wget at 250 gives 2.00; above 1 the
                // engine is faster.
                ratios.push_back(engineRates.back() / wgetRates.back());
            }
        }
        std::printf("  engine results: %s\n", firstReport.c_str());
        // Filled by position, so the order must follow the members of Row. The median of the
        // ratios is not the same as the ratio of the two medians. Without wget the vectors are
        // empty: Median then gives 0, while min_element must not be dereferenced and is guarded.
        Row row{pages,
                bench::Median(engineRates),
                bench::Median(wgetRates),
                bench::Median(ratios),
                ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()),
                ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end()),
                bench::Median(engineCpu),
                bench::Median(wgetCpu),
                long(bench::Median(engineGrowth)),
                long(bench::Median(enginePeak)),
                long(bench::Median(wgetPeak))};
        if (!ratios.empty())
            std::printf("  ratio engine/wget over %zu pairs: median %.2f, quartiles %.2f to %.2f, range %.2f to %.2f\n",
                        ratios.size(), row.ratio, bench::Quantile(ratios, 0.25), bench::Quantile(ratios, 0.75), row.ratioLow,
                        row.ratioHigh);
        // For example, 4096 KiB of growth over 2000 pages prints as 2.05.
        std::printf("  engine peak beyond its start: %.2f KiB a page\n", double(row.engineGrowthKiB) / site.pages);
        std::fflush(stdout);
        // The server ends before its files are deleted below.
        server.stop();
        rows.push_back(row);
        if (keepSite.isEmpty())
            QDir(siteDir).removeRecursively();
    }

    std::printf("\nmedians (load now %s)\n%7s %9s %8s %8s %9s %9s %9s %8s %8s %6s %11s\n", bench::LoadAverage().c_str(), "pages",
                "engine/s", "eng us", "eng cpu", "eng MiB", "KiB/page", "wget/s", "wget us", "wget cpu", "ratio",
                "range");
    for (const Row& r : rows) {
        // The microseconds per page are derived from the median rate: 500 pages/s becomes 2000.
        std::printf("%7d %9.1f %8.1f %8.1f %9.1f %9.2f", r.pages, r.engineRate, 1e6 / r.engineRate, r.engineCpu,
                    r.enginePeakKiB / 1024.0, double(r.engineGrowthKiB) / r.pages);
        // Also keeps 1e6 / wgetRate from dividing by zero when wget did not run.
        if (r.wgetRate > 0)
            std::printf(" %9.1f %8.1f %8.1f %6.2f %5.2f-%.2f  (wget %.1f MiB)", r.wgetRate, 1e6 / r.wgetRate,
                        r.wgetCpu, r.ratio, r.ratioLow, r.ratioHigh, r.wgetPeakKiB / 1024.0);
        std::printf("\n");
    }
    return 0;
}
