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
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/test_hooks.h"
#include "bench_site.h"
#include "scan/scan_engine.h"
#include "base/list_items.h"
#include "base/statistics.h"

namespace {

// ---------------------------------------------------------------------------
// The main window's part, kept to what a headless scan needs: options fixed, no
// page limit, no sounds. The addresses of the pages read go into a digest, in order,
// so two builds of the engine can be compared run by run.

quint64 Fnv(quint64 h, QStringView text)
{
    for (const QChar c : text)
        h = (h ^ c.unicode()) * 0x100000001B3ull;
    return (h ^ 0xFFFF) * 0x100000001B3ull;
}

class BenchHost : public ScanHost {
public:
    std::function<void()> onStopped;
    quint64 pagesDigest = 0xCBF29CE484222325ull;
    long pagesRead = 0;

    explicit BenchHost(QString domain) : m_domain(std::move(domain)) {}
    int chkAuto() const override { return 0; }
    int chkAuto2() const override { return 0; }
    int chkRedirect() const override { return 0; }
    int chkAudioEmail() const override { return 0; }
    int chkAudioNext() const override { return 0; }
    int chkAudioFinished() const override { return 0; }
    qint32 lMaxPages() const override { return 0; }
    QString txtTimeoutText() const override { return QStringLiteral("60"); }
    QString txtDomainText() const override { return m_domain; }
    void SetTxtDomainText(const QString& t) override { m_domain = t; }
    void SetStatusText(int panel, const QString& text) override
    {
        if (panel == 1 && text.startsWith(QLatin1String("Finished: "))) {
            pagesDigest = Fnv(pagesDigest, text);
            ++pagesRead;
        }
    }
    void SetProgress(int) override {}
    void SetProgressFull() override {}
    void SetButtonEnabled(ScanButton, bool) override {}
    void ShowMessage(const QString& t) override { std::fprintf(stderr, "message: %s\n", qPrintable(t)); }
    void FocusField(ScanField) override {}
    void PlaySoundFile(const QString&) override {}
    void CreateReport() override
    {
        if (onStopped)
            onStopped();
    }
    void ClearSaved() override {}

private:
    QString m_domain;
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// VmHWM or VmRSS of a process ("self" or a pid) in KiB; -1 when unreadable.
long StatusKiB(const char* field, const std::string& process = "self")
{
    std::ifstream in("/proc/" + process + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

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
    SetAppPathForTests(scratch);
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), port);

    BenchHost host(ownDomain);
    ListItems List1, List2, List3, lstErr;
    AddScanListColumns(List1, List3, lstErr);
    const int row = List1.add(site);
    List1.setSubItem(row, 1, QStringLiteral("1"));
    ScanStatistics stats;
    ScanEngine engine(host, List1, List2, List3, lstErr, stats);

    QEventLoop loop;
    bool stopped = false;
    host.onStopped = [&] {
        stopped = true;
        loop.quit();
    };
    const long startKiB = StatusKiB("VmRSS");
    engine.Command1_Click();
    if (!stopped)
        loop.exec();
    // Everything the run leaves that a change of the engine must not change.
    std::printf("engine-result ok=%d start_kib=%ld pages_read=%ld result_rows=%d error_rows=%d "
                "scanned=%d found=%d links=%d pages_digest=%016llx rows_digest=%016llx errors_digest=%016llx "
                "page_file=%016llx flat_file=%016llx\n",
                stopped ? 1 : 0, startKiB, host.pagesRead, List3.count(), lstErr.count(), stats.lStatPagesScanned,
                stats.lStatPagesFound, stats.lStatLinksFound, (unsigned long long)host.pagesDigest,
                (unsigned long long)ListDigest(List3, 4), (unsigned long long)ListDigest(lstErr, 2),
                (unsigned long long)FileDigest(scratch + QStringLiteral("/html0.txt")),
                (unsigned long long)FileDigest(scratch + QStringLiteral("/html20.txt")));
    std::fflush(stdout);
    return stopped ? 0 : 1;
}

struct RunResult {
    bool ok = false;
    double seconds = 0;
    double cpu = 0;       // user + system of the crawler's process
    long peakKiB = -1;    // its VmHWM at exit
    long startKiB = -1;   // engine: resident size before Start
    long requests = -1;   // as the server counted them
    long notFound = -1;
    std::string report;   // engine: its result line
};

// Runs a program to its end: wall time from fork to exit, CPU from wait4, and the peak
// resident size from /proc as it exits. The peak wait4 reports is no use: it counts
// the resident size of this process, which the child shares until it executes the
// program. So the child runs traced, and stops as it exits, while its memory still
// exists and /proc tells its own peak; nothing else is traced. Its stdout goes to
// `output` when given.
RunResult RunProcess(std::vector<std::string> args, const std::string& output)
{
    RunResult r;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "%s could not be started (%s)\n", args[0].c_str(), std::strerror(errno));
        return r;
    }
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        const int out = output.empty() ? null : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    bool ended = false;
    bool executed = false;
    while (!ended) {
        pid_t waited;
        do
            waited = ::wait4(pid, &status, 0, &usage);
        while (waited < 0 && errno == EINTR);
        if (waited != pid)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            ended = true;
        } else if (WIFSTOPPED(status)) {
            long signal = 0;
            if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
                r.peakKiB = StatusKiB("VmHWM", std::to_string(pid));
            else if (WSTOPSIG(status) == SIGTRAP && !executed) // the stop at its exec
                executed = ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(long(PTRACE_O_TRACEEXIT))) == 0;
            else
                signal = WSTOPSIG(status); // the child's own signal, handed on
            ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(signal));
        }
    }
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    r.ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long Field(const std::string& report, const char* name)
{
    const std::string key = std::string(" ") + name + "=";
    const size_t at = report.find(key);
    return at == std::string::npos ? -1 : std::atol(report.c_str() + at + key.size());
}

RunResult RunEngine(bench::SiteServer& server, const bench::SiteInfo& site, const std::string& self,
                    const QString& scratch)
{
    const QString folder = scratch + QStringLiteral("/engine");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const std::string output = (scratch + QStringLiteral("/engine.out")).toStdString();
    server.resetCounts();
    RunResult r = RunProcess({self, "--run-engine", std::to_string(server.port()), folder.toStdString(), site.host,
                              site.ownDomain},
                             output);
    r.requests = server.requests();
    r.notFound = server.notFound();
    r.report = ReadAll(output);
    while (!r.report.empty() && r.report.back() == '\n')
        r.report.pop_back();
    r.startKiB = Field(r.report, "start_kib");
    r.ok = r.ok && Field(r.report, "ok") == 1 && Field(r.report, "error_rows") == 0;
    return r;
}

RunResult RunWget(bench::SiteServer& server, const bench::SiteInfo& site, const std::string& wget,
                  const QString& scratch)
{
    const QString folder = scratch + QStringLiteral("/wget");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    server.resetCounts();
    // -R: the engine drops these endings; wget would fetch them (and meet 404s).
    RunResult r = RunProcess({wget, "-r", "-l", "inf", "-nd", "-q", "--delete-after", "-P", folder.toStdString(),
                              "-e", "robots=off", "--no-http-keep-alive", "-R", "jpg,gif,css,pdf,js", "-e",
                              "use_proxy=on", "-e", "http_proxy=127.0.0.1:" + std::to_string(server.port()),
                              site.entryUrl()},
                             std::string());
    r.requests = server.requests();
    r.notFound = server.notFound();
    return r;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t lo = size_t(at);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

void PrintRun(const char* who, const RunResult& r, int pages)
{
    std::printf("  %-6s %8.3f s  %8.1f pages/s  %7.1f us/page  cpu %6.1f us/page  peak %6.1f MiB", who, r.seconds,
                pages / r.seconds, r.seconds * 1e6 / pages, r.cpu * 1e6 / pages, r.peakKiB / 1024.0);
    if (r.startKiB >= 0)
        std::printf(" (%.1f at start)", r.startKiB / 1024.0);
    std::printf("  requests %ld", r.requests);
    if (r.notFound > 0)
        std::printf(", %ld not found", r.notFound);
    std::printf("\n");
    if (!r.ok)
        std::printf("  %-6s WARNING: the run did not end cleanly\n", who);
    if (r.requests >= 0 && r.requests != pages)
        std::printf("  %-6s WARNING: %ld requests for %d pages; the figures do not compare\n", who, r.requests, pages);
}

std::string LoadAverage()
{
    std::string text = ReadAll("/proc/loadavg");
    const size_t third = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
    return third == std::string::npos ? text : text.substr(0, third);
}

void Usage()
{
    std::fprintf(stderr, "usage: bench_scan [--shape flat|deep] [--pages N]... [--links K] [--pairs P] [--no-wget]\n"
                         "                  [--own-server] [--keep-site DIR]\n");
}

} // namespace

int main(int argc, char** argv)
{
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
        const bool hasValue = i + 1 < args.size();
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
        if (!good || (!sizes.empty() && (sizes.back() < 1 || sizes.back() > 99000)) || links < 1 || pairs < 1) {
            Usage();
            return 2;
        }
    }
    if (sizes.empty())
        sizes.push_back(2000);

    std::string wget;
    if (useWget) {
        wget = QStandardPaths::findExecutable(QStringLiteral("wget")).toStdString();
        if (wget.empty())
            std::printf("wget not found: only the engine is measured (scripts/install-deps installs it)\n");
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot create a scratch folder\n");
        return 1;
    }

    struct Row {
        int pages;
        double engineRate, wgetRate, ratio, ratioLow, ratioHigh, engineCpu, wgetCpu;
        long engineGrowthKiB, enginePeakKiB, wgetPeakKiB;
    };
    std::vector<Row> rows;
    for (const int pages : sizes) {
        const QString siteDir = !keepSite.isEmpty() ? keepSite : scratch.path() + QStringLiteral("/site");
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
            std::printf("pair %d (load %s)\n", pair + 1, LoadAverage().c_str());
            RunResult e, w;
            const bool engineFirst = pair % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == engineFirst) {
                    e = RunEngine(server, site, self, scratch.path());
                    PrintRun("engine", e, site.pages);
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
            engineGrowth.push_back(double(e.peakKiB - e.startKiB));
            if (!wget.empty()) {
                wgetRates.push_back(site.pages / w.seconds);
                wgetCpu.push_back(w.cpu * 1e6 / site.pages);
                wgetPeak.push_back(double(w.peakKiB));
                ratios.push_back(engineRates.back() / wgetRates.back());
            }
        }
        std::printf("  engine results: %s\n", firstReport.c_str());
        Row row{pages,
                Median(engineRates),
                Median(wgetRates),
                Median(ratios),
                ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()),
                ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end()),
                Median(engineCpu),
                Median(wgetCpu),
                long(Median(engineGrowth)),
                long(Median(enginePeak)),
                long(Median(wgetPeak))};
        if (!ratios.empty())
            std::printf("  ratio engine/wget over %zu pairs: median %.2f, quartiles %.2f to %.2f, range %.2f to %.2f\n",
                        ratios.size(), row.ratio, Quantile(ratios, 0.25), Quantile(ratios, 0.75), row.ratioLow,
                        row.ratioHigh);
        std::printf("  engine peak beyond its start: %.2f KiB a page\n", double(row.engineGrowthKiB) / site.pages);
        std::fflush(stdout);
        server.stop();
        rows.push_back(row);
        if (keepSite.isEmpty())
            QDir(siteDir).removeRecursively();
    }

    std::printf("\nmedians (load now %s)\n%7s %9s %8s %8s %9s %9s %9s %8s %8s %6s %11s\n", LoadAverage().c_str(), "pages",
                "engine/s", "eng us", "eng cpu", "eng MiB", "KiB/page", "wget/s", "wget us", "wget cpu", "ratio",
                "range");
    for (const Row& r : rows) {
        std::printf("%7d %9.1f %8.1f %8.1f %9.1f %9.2f", r.pages, r.engineRate, 1e6 / r.engineRate, r.engineCpu,
                    r.enginePeakKiB / 1024.0, double(r.engineGrowthKiB) / r.pages);
        if (r.wgetRate > 0)
            std::printf(" %9.1f %8.1f %8.1f %6.2f %5.2f-%.2f  (wget %.1f MiB)", r.wgetRate, 1e6 / r.wgetRate,
                        r.wgetCpu, r.ratio, r.ratioLow, r.ratioHigh, r.wgetPeakKiB / 1024.0);
        std::printf("\n");
    }
    return 0;
}
