// The scan as users run it: the real main window, shown (and once minimised), scans a
// generated site from the Start click to "Stopped", in the same run as the headless
// engine and wget over the same site and server. Each crawler is a process of its own
// and they take turns run by run; the server (nginx, else a child process) is outside
// all of them.
//
//   bench_window [--shape flat|deep] [--pages N] [--runs R] [--maximised] [--no-wget]
//                [--only window|minimised|engine|wget] [--sites S] [--builder-mb M]
//
// --sites S scans the generated site under S host names, one site each (wget is left
// out then); --builder-mb M gives the window M MB of Page Builder text in its settings,
// as a Generate Links output of many partners leaves there. The window's line then
// also tells the time a site took and how often the settings file was rewritten.
//
// The window is shown at its design size, as the program shows it (--maximised: over
// the whole screen). Without a display it starts Xvfb (1920x1200, software rendering)
// and openbox, so the window can be maximised and minimised as on a desktop.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_display.h"
#include "bench_wait.h"
#include "bench_host.h"
#include "bench_process.h"
#include "bench_site.h"
#include "app/test_hooks.h"
#include "scan/scan_engine.h"
#include "controls/skin.h"
#include "windows/form1.h"
#include "base/list_items.h"
#include "base/settings_store.h"
#include "base/statistics.h"

namespace {

// The program folder and both settings stores of a crawling child: its own scratch.
void UseScratch(const QString& folder)
{
    QDir().mkpath(folder);
    SetAppPathForTests(folder);
    SetSettingsFoldersForTests(folder + QStringLiteral("/user"), folder + QStringLiteral("/machine"));
}

// CPU seconds of this thread and of the whole process (all its threads).
struct CpuClock {
    double thread = 0, process = 0;
    static CpuClock Now()
    {
        CpuClock c;
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        c.thread = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        c.process = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        return c;
    }
};

// The result line every crawling child prints; CPU is that of the scan only.
// `siteEnds`: seconds from the click to the last site's end; `writes`: rewrites of the
// settings file from the click to the end of the Stop's write (-1: not counted).
void PrintResult(bool ok, double seconds, const ScanStatistics& stats, int rows, double maxStallMs, long repaints,
                 const CpuClock& cpuAtStart, double siteEnds = 0, long writes = -1)
{
    const CpuClock now = CpuClock::Now();
    std::printf("result ok=%d seconds=%.6f peak_kib=%ld scanned=%d rows=%d stall_us=%ld repaints=%ld "
                "main_cpu=%.6f process_cpu=%.6f site_ends=%.6f writes=%ld\n",
                ok ? 1 : 0, seconds, bench::StatusKiB("VmHWM"), stats.lStatPagesScanned, rows, long(maxStallMs * 1000),
                repaints, now.thread - cpuAtStart.thread, now.process - cpuAtStart.process, siteEnds, writes);
    std::fflush(stdout);
}

// The host name of site i of a scan over several sites.
QString SiteHost(const QString& host, int i, int sites)
{
    return sites == 1 ? host : QStringLiteral("s%1.").arg(i + 1) + host;
}

// Lines as Generate Links writes them, to `megabytes` MB.
QString PageBuilderText(int megabytes)
{
    QString text;
    const qsizetype size = qsizetype(megabytes) << 20;
    text.reserve(size + 200);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("<li><a href=\"http://partner%1.example/\" target=\"_blank\">Partner %1</a>"
                               "<BR>Links and more links</li><br><br>\r\n")
                    .arg(i);
    return text;
}

// ---------------------------------------------------------------------------
// Headless engine: the scan with a host that shows nothing.

int RunEngine(int argc, char** argv, quint16 port, const QString& scratch, const QString& host, const QString& own,
              int sites)
{
    QCoreApplication app(argc, argv);
    UseScratch(scratch);
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), port);
    bench::QuietHost quiet(own, 500000);
    ListItems List1, List2, List3, lstErr;
    ScanStatistics stats;
    AddScanListColumns(List1, List3, lstErr);
    ScanEngine engine(quiet, List1, List2, List3, lstErr, stats);
    for (int i = 0; i < sites; ++i)
        List1.setSubItem(List1.add(SiteHost(host, i, sites)), 1, QStringLiteral("1"));

    QEventLoop loop;
    QElapsedTimer clock;
    double seconds = 0;
    bool stopped = false;
    quiet.onCheckpoint = [&] {
        if (engine.scanning())
            return;
        seconds = double(clock.nsecsElapsed()) / 1e9;
        stopped = true;
        loop.quit();
    };
    const CpuClock cpu = CpuClock::Now();
    clock.start();
    engine.Command1_Click();
    if (!stopped)
        loop.exec();
    PrintResult(stopped, seconds, stats, List3.count(), 0, 0, cpu);
    return stopped ? 0 : 1;
}

// ---------------------------------------------------------------------------
// The real main window.

// Counts the window's repaints: each update request of the top-level window is one
// composition of the whole window.
class RepaintCounter : public QObject {
public:
    long count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        return false;
    }
};

int RunWindow(int argc, char** argv, quint16 port, const QString& scratch, const QString& host, const QString& own,
              const std::string& how, int sites, int builderMb)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    UseScratch(scratch);
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), port);
    LoadBranding();
    // The Page Builder text a user's store holds from an earlier run.
    if (builderMb > 0) {
        SaveUserSetting(QStringLiteral("txtHTML2"), PageBuilderText(builderMb));
        FlushUserSettings();
    }
    Form1 f;
    f.Form_Load();
    if (how == "minimised")
        f.showMinimized();
    else if (how == "normal")
        f.show();
    else
        f.showMaximized();
    for (QCheckBox* box : {f.chkAuto, f.chkAuto2, f.chkAudioEmail, f.chkAudioNext, f.chkAudioFinished})
        box->setChecked(false);
    f.txtDomain->setText(own);
    for (int i = 0; i < sites; ++i) {
        f.Text1->setText(SiteHost(host, i, sites));
        f.cmdAdd_Click();
    }
    // Let the window come up and the browsers' first pages settle, as before a user's click.
    bench::WaitFor([&] { return how == "minimised" ? f.isMinimized() : f.windowHandle() && f.windowHandle()->isExposed(); },
            5000);
    bench::WaitFor([] { return false; }, 1500);
    // What the start-up saved is written before the click.
    f.SavePageBuilderTexts();
    FlushUserSettings();
    const long writesBefore = UserSettingsFileWrites();

    RepaintCounter repaints;
    f.installEventFilter(&repaints);
    bench::StallWatch stall; // how late a 10 ms timer comes

    QEventLoop loop;
    QElapsedTimer clock;
    double seconds = 0, siteEnds = 0;
    bool stopped = false;
    QObject::connect(&f, &Form1::ScanCheckpointShown, [&] {
        if (f.engine.scanning()) {
            siteEnds = double(clock.nsecsElapsed()) / 1e9;
            return;
        }
        if (stopped)
            return;
        seconds = double(clock.nsecsElapsed()) / 1e9;
        stopped = f.statusPanel[0]->text() == QLatin1String("Stopped");
        loop.quit();
    });
    const CpuClock cpu = CpuClock::Now();
    stall.start();
    clock.start();
    f.Command1->click();
    if (!stopped)
        loop.exec();
    stall.stop();
    // The last site's end comes just before the Stop; a write the Stop began ends here.
    if (sites > 1 && siteEnds == 0)
        siteEnds = seconds;
    FlushUserSettings();
    PrintResult(stopped, seconds, f.stats, f.list3.count(), stall.maxMs, repaints.count, cpu, siteEnds,
                UserSettingsFileWrites() - writesBefore);
    f.bSaved = true;
    return stopped ? 0 : 1;
}

// ---------------------------------------------------------------------------
// The driver

struct RunResult {
    bool ok = false;
    double seconds = 0;
    long peakKiB = -1;
    long requests = -1;
    double stallMs = 0;
    long repaints = 0;
    double mainCpu = -1, processCpu = -1;
    double siteEnds = 0; // seconds to the last site's end (several sites)
    long writes = -1;    // rewrites of the settings file
};

// "text": the window at its design size with the Page Builder text of --builder-mb.
const char* const kCrawlers[] = {"window", "minimised", "engine", "wget", "text"};
constexpr int kCrawlerCount = 5;

int Usage()
{
    std::fprintf(stderr, "usage: bench_window [--shape flat|deep] [--pages N] [--runs R] [--maximised] [--no-wget]\n"
                         "                    [--only window|minimised|engine|wget|text] [--sites S] [--builder-mb M]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Children: bench_window --run KIND PORT SCRATCH HOST OWN SITES BUILDER_MB
    if (argc == 9 && std::strcmp(argv[1], "--run") == 0) {
        const std::string kind = argv[2];
        const quint16 port = quint16(std::atoi(argv[3]));
        const QString scratch = QString::fromLocal8Bit(argv[4]);
        const QString host = QString::fromLocal8Bit(argv[5]);
        const QString own = QString::fromLocal8Bit(argv[6]);
        const int sites = std::max(1, std::atoi(argv[7]));
        const int builderMb = std::max(0, std::atoi(argv[8]));
        int childArgc = 1;
        if (kind == "engine")
            return RunEngine(childArgc, argv, port, scratch, host, own, sites);
        return RunWindow(childArgc, argv, port, scratch, host, own, kind, sites, builderMb);
    }

    bench::SiteShape shape = bench::SiteShape::Flat;
    int pages = 2000, runs = 3, sites = 1, builderMb = 0;
    bool wget = true, maximised = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--pages" && hasValue)
            pages = std::atoi(argv[++i]);
        else if (a == "--runs" && hasValue)
            runs = std::atoi(argv[++i]);
        else if (a == "--shape" && hasValue) {
            if (!bench::ParseShape(argv[++i], shape))
                return Usage();
        } else if (a == "--no-wget")
            wget = false;
        else if (a == "--maximised")
            maximised = true;
        else if (a == "--only" && hasValue)
            only = argv[++i];
        else if (a == "--sites" && hasValue)
            sites = std::atoi(argv[++i]);
        else if (a == "--builder-mb" && hasValue)
            builderMb = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (pages < 1 || runs < 1 || sites < 1 || builderMb < 0)
        return Usage();
    // wget crawls one host.
    if (sites > 1)
        wget = false;

    bench::XDisplay display;
    if (!display.start())
        return 1;
    // The browsers refuse to run as root with their sandbox on.
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    QTemporaryDir scratch;
    const std::string dir = scratch.path().toStdString();
    const bench::SiteInfo site = bench::GenerateSite(shape, pages, dir + "/site");
    if (!site.ok) {
        std::fprintf(stderr, "the site could not be written\n");
        return 1;
    }
    bench::SiteServer server;
    if (!server.start(dir + "/site")) {
        std::fprintf(stderr, "no server: %s\n", server.error().c_str());
        return 1;
    }
    const std::string wgetPath = wget ? QStandardPaths::findExecutable(QStringLiteral("wget")).toStdString() : "";
    std::printf("site: %s, %d pages, %.1f MiB; server: %s on port %u; %d runs of each crawler\n",
                bench::ShapeName(shape), site.pages, double(site.bytes) / 1048576.0, server.kind(), server.port(),
                runs);

    const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    const int totalPages = site.pages * sites;
    std::vector<double> rate[kCrawlerCount], peak[kCrawlerCount], stall[kCrawlerCount], paints[kCrawlerCount],
        mainCpu[kCrawlerCount], allCpu[kCrawlerCount], sitePace[kCrawlerCount], writes[kCrawlerCount];
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < kCrawlerCount; ++k) {
            const int which = (k + run) % kCrawlerCount; // each run starts with the next crawler
            const std::string kind = kCrawlers[which];
            if ((kind == "wget" && wgetPath.empty()) || (kind == "text" && builderMb == 0)
                || (!only.empty() && only != kind))
                continue;
            const std::string work = dir + "/run-" + kind;
            QDir(QString::fromStdString(work)).removeRecursively();
            QDir().mkpath(QString::fromStdString(work));
            const std::string output = dir + "/" + kind + ".out";
            server.resetCounts();
            RunResult r;
            if (kind == "wget") {
                const bench::ProcessRun run =
                    bench::RunProcess(bench::WgetArgs(wgetPath, work, server.port(), site.entryUrl()), "", true);
                r.ok = run.ok;
                r.seconds = run.seconds;
                r.peakKiB = run.peakKiB;
            } else {
                const bool shown = kind == "window" || kind == "text";
                const std::string child = shown ? (maximised ? "maximised" : "normal") : kind;
                const bench::ProcessRun run = bench::RunProcess(
                    {self, "--run", child, std::to_string(server.port()), work, site.host, site.ownDomain,
                     std::to_string(sites), std::to_string(kind == "text" ? builderMb : 0)},
                    output, false);
                const std::string report = " " + bench::ReadAll(output);
                r.ok = run.ok && bench::Field(report, "ok") == 1;
                r.seconds = bench::Field(report, "seconds");
                r.peakKiB = long(bench::Field(report, "peak_kib"));
                r.stallMs = bench::Field(report, "stall_us") / 1000.0;
                r.repaints = long(bench::Field(report, "repaints"));
                r.mainCpu = bench::Field(report, "main_cpu");
                r.processCpu = bench::Field(report, "process_cpu");
                r.siteEnds = bench::Field(report, "site_ends");
                r.writes = long(bench::Field(report, "writes"));
            }
            r.requests = server.requests();
            const double pps = r.seconds > 0 ? totalPages / r.seconds : 0;
            std::printf("run %d %-9s %s %6ld requests %7.3f s %7.0f pages/s  peak %6.1f MiB", run + 1, kind.c_str(),
                        r.ok ? "ok  " : "FAIL", r.requests, r.seconds, pps, r.peakKiB / 1024.0);
            if (r.mainCpu >= 0)
                std::printf("  CPU/page main %4.0f us, all threads %4.0f us", r.mainCpu * 1e6 / totalPages,
                            r.processCpu * 1e6 / totalPages);
            if (kind != "engine" && kind != "wget")
                std::printf("  max stall %5.1f ms  %.1f repaints/s", r.stallMs,
                            r.seconds > 0 ? r.repaints / r.seconds : 0.0);
            if (sites > 1 && kind != "engine" && kind != "wget")
                std::printf("  %.2f ms a site, %ld settings writes", r.siteEnds * 1e3 / sites, r.writes);
            std::printf("\n");
            std::fflush(stdout);
            if (!r.ok)
                continue;
            rate[which].push_back(pps);
            peak[which].push_back(r.peakKiB / 1024.0);
            stall[which].push_back(r.stallMs);
            paints[which].push_back(r.seconds > 0 ? r.repaints / r.seconds : 0);
            mainCpu[which].push_back(r.mainCpu * 1e6 / totalPages);
            allCpu[which].push_back(r.processCpu * 1e6 / totalPages);
            sitePace[which].push_back(r.siteEnds * 1e3 / sites);
            writes[which].push_back(double(r.writes));
        }
    }
    std::printf("\nmedians over %d runs:\n", runs);
    for (int k = 0; k < kCrawlerCount; ++k) {
        if (rate[k].empty())
            continue;
        const std::string kind = kCrawlers[k];
        const bool window = kind != "engine" && kind != "wget";
        std::printf("  %-9s %7.0f pages/s  peak %6.1f MiB", kCrawlers[k], bench::Median(rate[k]), bench::Median(peak[k]));
        if (kind != "wget")
            std::printf("  CPU/page main %4.0f us, all %4.0f us", bench::Median(mainCpu[k]), bench::Median(allCpu[k]));
        if (window)
            std::printf("  max stall %5.1f ms (worst %5.1f)  %.1f repaints/s", bench::Median(stall[k]),
                        *std::max_element(stall[k].begin(), stall[k].end()), bench::Median(paints[k]));
        if (window && sites > 1)
            std::printf("  %.2f ms a site, %.0f settings writes", bench::Median(sitePace[k]), bench::Median(writes[k]));
        std::printf("\n");
    }
    if (!sitePace[0].empty() && !sitePace[4].empty())
        std::printf("  a site with %d MB of Page Builder text / without: %.3f\n", builderMb,
                    bench::Median(sitePace[4]) / bench::Median(sitePace[0]));
    const double engine = bench::Median(rate[2]);
    if (engine > 0) {
        if (!rate[0].empty())
            std::printf("  window/engine    %.2f\n", bench::Median(rate[0]) / engine);
        if (!rate[1].empty())
            std::printf("  minimised/engine %.2f\n", bench::Median(rate[1]) / engine);
        if (!rate[3].empty())
            std::printf("  engine/wget      %.2f\n", engine / bench::Median(rate[3]));
    }
    server.stop();
    return 0;
}
