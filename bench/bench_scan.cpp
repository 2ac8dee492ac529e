// Whole-scan throughput: a generated site of N pages served on loopback, crawled by
// the real scan engine and then by wget over the same site, pages per second for
// both. Run it with several --pages values to see whether the time per page stays
// flat as the site grows.
//
//   bench_scan [--pages N]... [--links K] [--no-wget]
//
// The site lives under one host name (kSiteHost). The engine reaches it through the
// endpoint override; wget is sent to 127.0.0.1 with that host name in its Host
// header, and since the site's links carry no host it stays there.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/test_hooks.h"
#include "scan/scan_engine.h"
#include "base/list_items.h"
#include "base/statistics.h"

namespace {

const char* const kSiteHost = "bench.example";
const char* const kOwnDomain = "mysite.example";

// ---------------------------------------------------------------------------
// The generated site: page 0 is "/", page i (1..N-1) is "/p<i>.html". Each page
// links to K pages of the site: first its children in a tree (so every page is
// reachable from the start page), the rest picked pseudo-randomly. Besides those,
// every page carries links the scan must drop or not follow (an image, a style
// sheet, a mail address, an anchor, an outside site), and a few pages link to
// the own domain, which gives result rows.

quint64 Mix(quint64 x)
{
    // splitmix64: deterministic, well spread
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

const char* const kWords[] = {"links",   "partner", "resources", "directory", "webmaster", "traffic",
                              "content", "articles", "reviews",  "quality",   "listing",   "category",
                              "search",  "friendly", "exchange", "reciprocal", "related",  "useful"};

struct Site {
    int pages = 2000;
    int links = 20;

    std::string path(int i) const { return i == 0 ? std::string("/") : "/p" + std::to_string(i) + ".html"; }

    // -1 when the path is no page of the site
    int pageOf(const char* path, size_t len) const
    {
        if (len == 1 && path[0] == '/')
            return 0;
        if (len < 8 || path[0] != '/' || path[1] != 'p' || std::memcmp(path + len - 5, ".html", 5) != 0)
            return -1;
        long n = 0;
        for (size_t k = 2; k < len - 5; ++k) {
            if (path[k] < '0' || path[k] > '9' || n > pages)
                return -1;
            n = n * 10 + (path[k] - '0');
        }
        return (n >= 1 && n < pages && path[2] != '0') ? int(n) : -1;
    }

    std::vector<int> targets(int i) const
    {
        std::vector<int> out;
        if (pages < 2)
            return out;
        const long branch = std::max(1, links / 2);
        for (long c = long(i) * branch + 1; c <= long(i) * branch + branch && c < pages && int(out.size()) < links;
             ++c)
            out.push_back(int(c));
        quint64 h = Mix(quint64(i) * 7919u + 17u);
        while (int(out.size()) < links) {
            h = Mix(h);
            out.push_back(1 + int(h % quint64(pages - 1)));
        }
        return out;
    }

    std::string body(int i) const
    {
        std::string b;
        b.reserve(6000 + size_t(links) * 80);
        b += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"iso-8859-1\">\n";
        b += "<title>Page " + std::to_string(i) + " - Bench Example Resources</title>\n";
        b += "<link rel=\"stylesheet\" href=\"/css/site.css\">\n</head>\n<body>\n";
        b += "<div id=\"top\"><a href=\"/\"><img src=\"/img/logo.gif\" alt=\"Bench Example\"></a></div>\n";
        b += "<ul class=\"nav\">\n";
        const std::vector<int> t = targets(i);
        quint64 h = Mix(quint64(i) + 1000003u);
        for (size_t k = 0; k < t.size(); ++k) {
            h = Mix(h);
            const char* word = kWords[h % (sizeof kWords / sizeof *kWords)];
            // Both relative and root-relative forms, both quote styles.
            const std::string target = (h & 4) ? path(t[k]) : path(t[k]).substr(1);
            if (h & 8)
                b += "<li><a href=\"" + target + "\" title=\"" + word + "\">" + word + " " + std::to_string(t[k]) +
                     "</a></li>\n";
            else
                b += "<li><a class=\"nav\" href='" + target + "'>" + word + " " + std::to_string(t[k]) + "</a></li>\n";
            if (k % 5 == 4) {
                // Running text between the link blocks.
                b += "</ul>\n<p>";
                for (int w = 0; w < 40; ++w) {
                    h = Mix(h);
                    b += kWords[h % (sizeof kWords / sizeof *kWords)];
                    b += (w % 12 == 11) ? ".\n" : " ";
                }
                b += "</p>\n<ul class=\"nav\">\n";
            }
        }
        b += "</ul>\n<div class=\"article\">\n";
        for (int para = 0; para < 8; ++para) {
            b += "<p>";
            for (int w = 0; w < 60; ++w) {
                h = Mix(h);
                b += kWords[h % (sizeof kWords / sizeof *kWords)];
                b += (w % 12 == 11) ? ".\n" : " ";
            }
            b += "</p>\n";
        }
        b += "</div>\n";
        b += "<p>Photo: <a href=\"/img/photo" + std::to_string(i % 50) + ".jpg\">large view</a>. ";
        b += "Write to <a href=\"mailto:webmaster@" + std::string(kSiteHost) + "\">the webmaster</a>. ";
        b += "Back to <a href=\"#top\">top</a>.</p>\n";
        b += "<p>Friends: <a href=\"http://www.partner" + std::to_string(i % 97) + ".com/links.html\">partner " +
             std::to_string(i % 97) + "</a></p>\n";
        if (i % 100 == 7)
            b += "<p>Recommended: <a href=\"http://" + std::string(kOwnDomain) + "/\">My Site</a></p>\n";
        b += "<div class=\"footer\">Copyright Bench Example. All rights reserved.</div>\n</body>\n</html>\n";
        return b;
    }
};

// ---------------------------------------------------------------------------
// A lean HTTP server on 127.0.0.1 in a thread of its own: one request per
// connection, pages built on demand, no log beyond a hit count per page. Accepts
// origin-form ("/p1.html") and absolute-form ("http://host/p1.html") targets, and
// answers only requests that name kSiteHost.

class SiteServer {
public:
    explicit SiteServer(const Site& site) : m_site(site), m_hits(size_t(site.pages), 0) {}
    ~SiteServer() { stop(); }

    bool start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0)
            return false;
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 128) != 0) {
            ::close(m_listen);
            m_listen = -1;
            return false;
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_stop = false;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
        m_listen = -1;
    }

    quint16 port() const { return m_port; }

    struct Counts {
        long requests = 0;  // every request, pages or not
        long pagesHit = 0;  // distinct pages served
        long repeats = 0;   // page requests beyond the first of a page
        long notFound = 0;  // requests for no page of the site (or another host)
        long heads = 0;
    };
    Counts counts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Counts c = m_counts;
        for (const int h : m_hits) {
            if (h > 0)
                ++c.pagesHit;
            if (h > 1)
                c.repeats += h - 1;
        }
        return c;
    }
    void resetCounts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_counts = {};
        std::fill(m_hits.begin(), m_hits.end(), 0);
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            serve(fd);
            ::close(fd);
        }
    }

    static bool SendAll(int fd, const char* data, size_t len)
    {
        while (len > 0) {
            const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            len -= size_t(n);
        }
        return true;
    }

    void serve(int fd)
    {
        char buf[8192];
        size_t have = 0;
        const char* end = nullptr;
        while (!end && have < sizeof buf - 1) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return; // a client that says nothing is dropped
            const ssize_t n = ::recv(fd, buf + have, sizeof buf - 1 - have, 0);
            if (n <= 0)
                return;
            have += size_t(n);
            buf[have] = '\0';
            end = std::strstr(buf, "\r\n\r\n");
        }
        if (!end)
            return;

        // Request line: METHOD SP target SP version
        const char* sp1 = static_cast<const char*>(std::memchr(buf, ' ', size_t(end - buf)));
        const char* sp2 = sp1 ? static_cast<const char*>(std::memchr(sp1 + 1, ' ', size_t(end - sp1 - 1))) : nullptr;
        if (!sp2)
            return;
        const bool head = size_t(sp1 - buf) == 4 && std::memcmp(buf, "HEAD", 4) == 0;
        const char* target = sp1 + 1;
        size_t targetLen = size_t(sp2 - target);
        std::string hostName;
        if (targetLen > 7 && strncasecmp(target, "http://", 7) == 0) {
            const char* slash = static_cast<const char*>(std::memchr(target + 7, '/', targetLen - 7));
            hostName.assign(target + 7, slash ? size_t(slash - target - 7) : targetLen - 7);
            target = slash ? slash : "/";
            targetLen = slash ? size_t(sp2 - slash) : 1;
        } else {
            for (const char* line = std::strstr(buf, "\r\n"); line && line < end;
                 line = std::strstr(line + 2, "\r\n")) {
                if (strncasecmp(line + 2, "Host:", 5) != 0)
                    continue;
                const char* v = line + 7;
                while (*v == ' ')
                    ++v;
                const char* stop = std::strstr(v, "\r\n");
                hostName.assign(v, size_t(stop - v));
                break;
            }
        }
        const size_t colon = hostName.find(':');
        if (colon != std::string::npos)
            hostName.resize(colon);

        const int page = strcasecmp(hostName.c_str(), kSiteHost) == 0 ? m_site.pageOf(target, targetLen) : -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts.requests;
            if (head)
                ++m_counts.heads;
            if (page < 0)
                ++m_counts.notFound;
            else if (!head)
                ++m_hits[size_t(page)];
        }

        std::string body = page >= 0 ? m_site.body(page) : std::string("<html><body>Not Found</body></html>\n");
        std::string reply = page >= 0 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
        reply += "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n";
        if (!head)
            reply += body;
        SendAll(fd, reply.data(), reply.size());
    }

    const Site m_site;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    Counts m_counts;
    std::vector<int> m_hits;
};

// ---------------------------------------------------------------------------
// The main window's part, kept to what a headless scan needs: options fixed, no
// page limit, no sounds; status texts and progress are dropped.

class BenchHost : public ScanHost {
public:
    std::function<void()> onStopped;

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
    void SetStatusText(int, const QString&) override {}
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
    QString m_domain = QString::fromLatin1(kOwnDomain);
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU time (user + system) of the calling thread, in seconds.
double ThreadCpu()
{
    rusage r{};
    return ::getrusage(RUSAGE_THREAD, &r) == 0 ? Seconds(r.ru_utime) + Seconds(r.ru_stime) : 0;
}

// Peak memory of this process. Writing "5" to clear_refs sets the high-water mark
// back to the resident size of the moment, so each run's peak is its own; the
// figure is the whole process (Qt, the server thread), not what the scan adds.
bool ResetPeakRss()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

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

struct RunResult {
    bool ok = false;
    long startKiB = -1; // resident size when the run began (engine only)
    long peakKiB = -1;  // peak resident size during the run
    long pages = 0;  // distinct pages fetched
    double seconds = 0;
    double cpu = 0;  // CPU seconds of the crawler
    SiteServer::Counts counts;
    int resultRows = 0;
    int errorRows = 0;
};

RunResult RunEngine(SiteServer& server, const Site& site, const QString& scratch)
{
    RunResult r;
    SetAppPathForTests(scratch);
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), server.port());
    server.resetCounts();

    BenchHost host;
    ListItems List1, List2, List3, lstErr;
    AddScanListColumns(List1, List3, lstErr);
    const int row = List1.add(QString::fromLatin1(kSiteHost));
    List1.setSubItem(row, 1, QStringLiteral("1"));
    ScanStatistics stats;
    ScanEngine engine(host, List1, List2, List3, lstErr, stats);

    QEventLoop loop;
    bool stopped = false;
    host.onStopped = [&] {
        stopped = true;
        loop.quit();
    };
    // Far beyond any sane run; a stuck scan ends the benchmark instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        std::fprintf(stderr, "engine: no end after %d s, stopping it\n", guard.interval() / 1000);
        engine.cmdStop_Click();
    });
    guard.start(std::max(120, site.pages / 20) * 1000);

    if (!ResetPeakRss())
        std::fprintf(stderr, "cannot reset the peak of the resident size; the peak covers the whole process life\n");
    r.startKiB = StatusKiB("VmRSS");
    const double cpuBefore = ThreadCpu();
    QElapsedTimer clock;
    clock.start();
    engine.Command1_Click();
    if (!stopped)
        loop.exec();
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.cpu = ThreadCpu() - cpuBefore;
    r.peakKiB = StatusKiB("VmHWM");
    guard.stop();

    SetEndpointOverrideForTests(QString(), 0);
    r.counts = server.counts();
    r.pages = r.counts.pagesHit;
    r.resultRows = List3.count();
    r.errorRows = lstErr.count();
    r.ok = stopped && !timedOut;
    return r;
}

RunResult RunWget(SiteServer& server, const QString& wget, const QString& scratch)
{
    RunResult r;
    server.resetCounts();
    QDir(scratch).mkpath(QStringLiteral("wget"));
    const std::string target = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    const std::string folder = (scratch + QStringLiteral("/wget")).toStdString();
    const std::string hostHeader = std::string("Host: ") + kSiteHost;
    const std::string program = wget.toStdString();
    std::vector<std::string> args = {program, "-r", "-l", "inf", "-nd", "-q", "--delete-after", "-P", folder,
                                     "-e", "robots=off", "--no-http-keep-alive",
                                     // The engine drops these endings; wget would fetch them (and 404).
                                     "-R", "jpg,gif,css", "--header", hostHeader, target};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Started and reaped here rather than through QProcess, for this one child's CPU
    // time (wait4) and its peak resident size. The peak wait4 reports is no use: it
    // counts the resident size of this process, which the child shares until it
    // executes wget. So the child runs traced, and stops as it exits, while its
    // memory still exists and /proc tells its own peak; nothing else is traced.
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "wget could not be started (%s)\n", std::strerror(errno));
        return r;
    }
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(program.c_str(), argv.data());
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
    const bool finished = ended && WIFEXITED(status) && WEXITSTATUS(status) != 127;
    r.counts = server.counts();
    r.pages = r.counts.pagesHit;
    // wget exits with 8 when some request got an error answer; the counts tell.
    r.ok = finished;
    if (!r.ok)
        std::fprintf(stderr, "wget did not run to its end\n");
    return r;
}

void PrintRun(const char* who, const RunResult& r, int pages)
{
    std::printf("  %-6s %6ld pages  %8.3f s  %9.1f pages/s  %8.1f us/page  (cpu %6.1f us/page)", who, r.pages,
                r.seconds, r.pages / r.seconds, r.seconds * 1e6 / std::max<long>(1, r.pages),
                r.cpu * 1e6 / std::max<long>(1, r.pages));
    if (r.peakKiB >= 0) {
        std::printf("  peak RSS %.1f MiB", r.peakKiB / 1024.0);
        if (r.startKiB >= 0)
            std::printf(" (%.1f at start)", r.startKiB / 1024.0);
    }
    std::printf("  requests %ld", r.counts.requests);
    if (r.counts.notFound)
        std::printf(", %ld not found", r.counts.notFound);
    if (r.counts.repeats)
        std::printf(", %ld repeated", r.counts.repeats);
    if (r.counts.heads)
        std::printf(", %ld HEAD", r.counts.heads);
    std::printf("\n");
    if (!r.ok)
        std::printf("  %-6s WARNING: the crawl did not end by itself\n", who);
    if (r.pages != pages || r.counts.repeats || r.counts.notFound)
        std::printf("  %-6s WARNING: crawled %ld of %d pages; the figures do not compare\n", who, r.pages, pages);
}

void Usage()
{
    std::fprintf(stderr, "usage: bench_scan [--pages N]... [--links K] [--no-wget]\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    std::vector<int> sizes;
    int links = 20;
    bool useWget = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        bool good = true;
        if (args[i] == QLatin1String("--pages") && i + 1 < args.size())
            sizes.push_back(args[++i].toInt(&good));
        else if (args[i] == QLatin1String("--links") && i + 1 < args.size())
            links = args[++i].toInt(&good);
        else if (args[i] == QLatin1String("--no-wget"))
            useWget = false;
        else
            good = false;
        if (!good || (!sizes.empty() && (sizes.back() < 1 || sizes.back() > 99000)) || links < 1) {
            Usage();
            return 2;
        }
    }
    if (sizes.empty())
        sizes.push_back(2000);

    QString wget;
    if (useWget) {
        wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
        if (wget.isEmpty())
            std::printf("wget not found: only the engine is measured (scripts/install-deps installs it)\n");
    }

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot create a scratch folder\n");
        return 1;
    }

    struct Row {
        int pages;
        RunResult engine, wget;
    };
    std::vector<Row> rows;
    for (const int pages : sizes) {
        Site site;
        site.pages = pages;
        site.links = links;
        SiteServer server(site);
        if (!server.start()) {
            std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
            return 1;
        }
        std::printf("site: %d pages, %d site links a page, %zu bytes on the start page\n", pages, links,
                    site.body(0).size());
        std::fflush(stdout);

        Row row{pages, {}, {}};
        row.engine = RunEngine(server, site, scratch.path());
        PrintRun("engine", row.engine, pages);
        std::printf("         result rows %d, error rows %d\n", row.engine.resultRows, row.engine.errorRows);
        std::fflush(stdout);
        if (!wget.isEmpty()) {
            row.wget = RunWget(server, wget, scratch.path());
            PrintRun("wget", row.wget, pages);
            if (row.wget.seconds > 0 && row.engine.seconds > 0)
                std::printf("  engine/wget speed ratio: %.2f\n",
                            (row.engine.pages / row.engine.seconds) / (row.wget.pages / row.wget.seconds));
        }
        std::fflush(stdout);
        server.stop();
        rows.push_back(row);
    }

    std::printf("\n%8s %11s %11s %11s %11s %11s %11s %6s\n", "pages", "engine p/s", "engine us/p", "engine MiB",
                "wget p/s", "wget us/p", "wget MiB", "ratio");
    for (const Row& r : rows) {
        const double e = r.engine.pages / r.engine.seconds;
        std::printf("%8d %11.1f %11.1f %11.1f", r.pages, e, 1e6 / e, r.engine.peakKiB / 1024.0);
        if (r.wget.seconds > 0) {
            const double w = r.wget.pages / r.wget.seconds;
            std::printf(" %11.1f %11.1f %11.1f %6.2f", w, 1e6 / w, r.wget.peakKiB / 1024.0, e / w);
        }
        std::printf("\n");
    }
    return 0;
}
