// Stop in the real main window while a big page is read: how long from the user's
// click on "Stop" until "Start" can be clicked again. The partner page is about 30 MiB:
// a raw deflate stream of blocks that hold nothing (sent as "Content-Encoding:
// deflate"), or an ordinary HTML page sent plain or gzip for reference. Both clicks go
// through the X server's XTEST extension, as a mouse's would: the Stop click is made
// by a thread of its own at a set time after the server has written the last byte of
// the page, whatever the window's event loop is doing then.
//
//   bench_stop [--runs R] [--only CASE] [--delays LIST] [--mib N] [--build LABEL=PATH]...
//
// --delays: milliseconds from the page's last byte written to the Stop click, comma
// separated; "none" is a run without a click, timed until the scan ends by itself.
// --build: another build's bench_stop; its windows take turns with this one's (and with
// each other) run by run, against the same server. LABEL names this build in the
// output when PATH is "self".
//
// Each run is a process of its own showing Form1 at its design size on the display
// (without one: Xvfb and openbox, started here). The server is a child process on
// 127.0.0.1; it tells the window's clicking thread through a pipe when it has written
// the whole page. Reported per run: Stop→Start (click to Start enabled), click to the
// Stop's handler, click to Start repainted, and the longest lateness of a 10 ms timer
// of the window's event loop (over the whole scan and after the last byte was written).

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_display.h"
#include "bench_process.h"
#include "bench_wait.h"
#include "support/compress.h"
#include "app/test_hooks.h"
#include "controls/skin.h"
#include "windows/form1.h"

namespace {

qint64 NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

qint64 ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Each case's clicks by default: within the time the page takes to read after its last
// byte (about 3 s for the empty blocks, 0.5 to 0.9 s for the HTML).
struct Case {
    const char* name;
    const char* what;
    std::vector<int> delays; // -1: no click
};
const Case kCases[] = {
    {"empty-deflate", "raw deflate of empty dynamic blocks, Content-Encoding: deflate", {-1, 100, 1000, 2000, 3000}},
    {"html-plain", "an HTML page, sent as it is", {-1, 100, 400}},
    {"html-gzip", "the same HTML page, Content-Encoding: gzip", {-1, 100, 400}},
};

// ---------------------------------------------------------------------------
// The pages, made before the server forks.

// Paragraphs of text with a link to another site about every kilobyte, as pages are;
// links off the site, so the scan reads this one page only.
QByteArray HtmlPage(qsizetype bytes)
{
    QByteArray page = "<html><head><title>Partners</title></head><body>\r\n";
    static const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                                        "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "labore"};
    quint32 seed = 12345;
    for (int paragraph = 0; page.size() < bytes - 64; ++paragraph) {
        page += "<p>";
        for (int w = 0; w < 140; ++w) {
            seed = seed * 1103515245u + 12345u;
            page += words[(seed >> 16) % 14];
            page += ' ';
        }
        page += "<a href=\"http://site" + QByteArray::number(paragraph % 5000) + ".example/page" +
                QByteArray::number(paragraph) + ".html\">partner " + QByteArray::number(paragraph) + "</a></p>\r\n";
    }
    page += "</body></html>\r\n";
    return page;
}

QByteArray Gzip(const QByteArray& data)
{
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : QByteArray();
}

// About `bytes` of empty dynamic blocks as a whole raw stream (ended by an empty last block).
QByteArray EmptyDeflate(qsizetype bytes)
{
    const qsizetype sample = 1000;
    const qsizetype size = EmptyBlocks(EmptyBlock::Dynamic, sample, Packing::Raw, false).size();
    return EmptyBlocks(EmptyBlock::Dynamic, bytes * sample / size, Packing::Raw, true);
}

struct Pages {
    QByteArray empty, html, gzip;
};

// ---------------------------------------------------------------------------
// The server: "/<case>.html" is that case's page; anything else is a 404. When the
// whole of a page is written, the time is written to `sentPipe`.

void Serve(int c, const Pages& pages, int sentPipe)
{
    const std::string path = bench::ReadRequestTarget(c, 1 << 20);
    if (path.empty())
        return;
    const QByteArray* body = nullptr;
    const char* coding = nullptr;
    if (path == "/empty-deflate.html") {
        body = &pages.empty;
        coding = "deflate";
    } else if (path == "/html-plain.html") {
        body = &pages.html;
    } else if (path == "/html-gzip.html") {
        body = &pages.gzip;
        coding = "gzip";
    }
    QByteArray response;
    if (!body) {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
        if (coding)
            response += QByteArray("Content-Encoding: ") + coding + "\r\n";
        response += "Content-Length: " + QByteArray::number(body->size()) + "\r\nConnection: close\r\n\r\n";
        response += *body;
    }
    for (qsizetype at = 0; at < response.size();) {
        const ssize_t n = ::write(c, response.constData() + at, size_t(response.size() - at));
        if (n <= 0)
            return;
        at += n;
    }
    if (body) {
        const qint64 sent = NowNs();
        (void)!::write(sentPipe, &sent, sizeof sent);
    }
}

// The server process, leader of its own process group. Returns its id, or -1.
pid_t StartServer(uint16_t& port, const Pages& pages, int sentPipe)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return -1;
    port = ntohs(address.sin_port);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::signal(SIGCHLD, SIG_IGN);
        ::signal(SIGPIPE, SIG_IGN); // a window stopped before the page's end
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                continue;
            if (::fork() == 0) {
                ::close(fd);
                Serve(c, pages, sentPipe);
                ::_exit(0);
            }
            ::close(c);
        }
    }
    ::setpgid(pid, pid);
    ::close(fd);
    return pid;
}

// ---------------------------------------------------------------------------
// One run in the real main window.

// The pointer, moved and pressed through the X server as a real mouse would be.
void Click(xcb_connection_t* c, xcb_window_t root, QPoint p)
{
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(p.x()), int16_t(p.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(c);
}

// Times of one button's steps, from the event loop's side.
class ButtonWatch : public QObject {
public:
    qint64 disabledNs = -1, enabledNs = -1, paintedNs = -1; // enabled: the first time after Start
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* button = static_cast<QPushButton*>(object);
        if (event->type() == QEvent::EnabledChange) {
            if (!button->isEnabled() && disabledNs < 0)
                disabledNs = NowNs();
            else if (button->isEnabled() && disabledNs >= 0 && enabledNs < 0)
                enabledNs = NowNs();
        } else if (event->type() == QEvent::Paint && enabledNs >= 0 && paintedNs < 0) {
            paintedNs = NowNs();
        }
        return false;
    }
};

int RunWindow(int argc, char** argv, const std::string& name, int delayMs, quint16 port, const QString& scratch,
              int sentPipe)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QDir().mkpath(scratch);
    SetAppPathForTests(scratch);
    SetSettingsFoldersForTests(scratch + QStringLiteral("/user"), scratch + QStringLiteral("/machine"));
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), port);
    LoadBranding();
    Form1 f;
    f.Form_Load();
    f.show();
    for (QCheckBox* box : {f.chkAuto, f.chkAuto2, f.chkAudioEmail, f.chkAudioNext, f.chkAudioFinished})
        box->setChecked(false);
    f.txtDomain->setText(QStringLiteral("mysite.example"));
    f.txtTimeout->setText(QStringLiteral("60"));
    f.Text1->setText(QStringLiteral("partner.example/%1.html").arg(QString::fromStdString(name)));
    f.cmdAdd_Click();
    bench::WaitFor([&] { return f.windowHandle() && f.windowHandle()->isExposed(); }, 5000);
    bench::WaitFor([] { return false; }, 1500); // the browsers' first pages settle

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::printf("result ok=0 (no X connection)\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const QPoint start = f.Command1->mapToGlobal(f.Command1->rect().center());
    const QPoint stop = f.cmdStop->mapToGlobal(f.cmdStop->rect().center());

    // A stale time from an earlier run's page is dropped.
    for (int i = 0; i < 100; ++i) {
        pollfd p{sentPipe, POLLIN, 0};
        qint64 stale;
        if (::poll(&p, 1, 0) <= 0 || ::read(sentPipe, &stale, sizeof stale) <= 0)
            break;
    }

    std::atomic<qint64> sentNs{-1}, clickNs{-1};
    std::atomic<bool> quitting{false};
    std::thread clicker([&] {
        qint64 sent = -1;
        while (!quitting.load() && sent < 0) {
            pollfd p{sentPipe, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::read(sentPipe, &sent, sizeof sent) != ssize_t(sizeof sent))
                sent = -1;
        }
        if (sent < 0)
            return;
        sentNs = sent;
        if (delayMs < 0)
            return;
        const qint64 at = sent + qint64(delayMs) * 1'000'000;
        const timespec when{time_t(at / 1'000'000'000), long(at % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
        }
        clickNs = NowNs();
        Click(x, root, stop);
    });

    // The 10 ms timer's lateness, kept with the time it was seen.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    // Of the worst lateness after the last byte: when it ended, and the CPU time the
    // window's thread had in it (less than its length when the thread waited for a core).
    qint64 lastTick = NowNs(), lastTickCpu = ThreadCpuNs();
    double worstMs = 0, worstAfterSentMs = 0, worstEndMs = -1, worstCpuMs = -1;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = NowNs(), cpu = ThreadCpuNs();
        const double late = double(now - lastTick) / 1e6 - 10.0;
        worstMs = std::max(worstMs, late);
        if (sentNs.load() >= 0 && now > sentNs.load() && late > worstAfterSentMs) {
            worstAfterSentMs = late;
            worstEndMs = double(now - sentNs.load()) / 1e6;
            worstCpuMs = double(cpu - lastTickCpu) / 1e6;
        }
        lastTick = now;
        lastTickCpu = cpu;
    });

    ButtonWatch startWatch;
    f.Command1->installEventFilter(&startWatch);
    qint64 handledNs = -1;
    QObject::connect(f.cmdStop, &QPushButton::clicked, [&] { handledNs = NowNs(); });

    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(120000);
    // Once Start is back, a little longer for its repaint; then the loop ends.
    QTimer poller;
    QObject::connect(&poller, &QTimer::timeout, [&] {
        if (startWatch.enabledNs < 0)
            return;
        // A scan that ended before its click waits for the click (or 3 s) all the same.
        const qint64 last = std::max(startWatch.enabledNs, clickNs.load());
        const bool clicked = delayMs < 0 || clickNs.load() >= 0 || NowNs() - startWatch.enabledNs > 3'000'000'000;
        if (clicked && NowNs() - last > 500'000'000)
            loop.quit();
    });
    poller.start(50);

    ticker.start();
    lastTick = NowNs();
    lastTickCpu = ThreadCpuNs();
    const qint64 startClickNs = NowNs();
    Click(x, root, start);
    loop.exec();
    ticker.stop();
    quitting = true;
    clicker.join();
    xcb_disconnect(x);

    auto ms = [](qint64 from, qint64 to) { return from < 0 || to < 0 ? -1.0 : double(to - from) / 1e6; };
    const qint64 from = delayMs < 0 ? sentNs.load() : clickNs.load();
    // The scan ended by itself before the click: nothing to time.
    const bool early = delayMs >= 0 && (clickNs.load() < 0 || startWatch.enabledNs < clickNs.load());
    const bool ok = startWatch.disabledNs >= 0 && startWatch.enabledNs >= 0 && sentNs.load() >= 0 && !early &&
                    (delayMs < 0 || handledNs >= 0);
    std::printf("result ok=%d early=%d sent_ms=%.1f click_ms=%.1f start_back_ms=%.1f handled_ms=%.1f painted_ms=%.1f "
                "worst_late_ms=%.1f worst_late_after_sent_ms=%.1f worst_end_ms=%.1f worst_cpu_ms=%.1f status=%s\n",
                ok ? 1 : 0, early ? 1 : 0, ms(startClickNs, sentNs.load()), ms(sentNs.load(), clickNs.load()),
                ms(from, startWatch.enabledNs), ms(from, handledNs), ms(from, startWatch.paintedNs), worstMs,
                worstAfterSentMs, worstEndMs, worstCpuMs, qPrintable(f.statusPanel[0]->text().replace(u' ', u'_')));
    std::fflush(stdout);
    f.bSaved = true;
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------

int Usage()
{
    std::fprintf(stderr, "usage: bench_stop [--runs R] [--only CASE] [--delays LIST] [--mib N] "
                         "[--build LABEL=PATH]...\n");
    return 2;
}

struct Build {
    std::string label, path;
};

} // namespace

int main(int argc, char** argv)
{
    // Children: bench_stop --run CASE DELAY PORT SCRATCH FD
    if (argc == 7 && std::strcmp(argv[1], "--run") == 0) {
        int childArgc = 1;
        return RunWindow(childArgc, argv, argv[2], std::atoi(argv[3]), quint16(std::atoi(argv[4])),
                         QString::fromLocal8Bit(argv[5]), std::atoi(argv[6]));
    }
    int runs = 5;
    double mib = 30;
    std::string only;
    std::vector<int> delays; // empty: each case's own
    std::vector<Build> builds;
    const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (a == "--mib" && i + 1 < argc) {
            mib = std::atof(argv[++i]);
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--delays" && i + 1 < argc) {
            delays.clear();
            std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                const std::string item = list.substr(at, comma - at);
                delays.push_back(item == "none" ? -1 : std::atoi(item.c_str()));
                at = comma + 1;
            }
        } else if (a == "--build" && i + 1 < argc) {
            const std::string b = argv[++i];
            const size_t eq = b.find('=');
            if (eq == std::string::npos)
                return Usage();
            const std::string path = b.substr(eq + 1);
            builds.push_back({b.substr(0, eq), path == "self" ? self : path});
        } else {
            return Usage();
        }
    }
    if (runs < 1 || mib <= 0)
        return Usage();
    if (builds.empty())
        builds.push_back({"this", self});

    bench::XDisplay display;
    if (!display.start())
        return 1;
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    const qsizetype bytes = qsizetype(mib * 1024 * 1024);
    Pages pages;
    pages.empty = EmptyDeflate(bytes);
    pages.html = HtmlPage(bytes);
    pages.gzip = Gzip(pages.html);
    std::printf("pages: empty-deflate %lld bytes, html %lld bytes (gzip %lld)\n", qlonglong(pages.empty.size()),
                qlonglong(pages.html.size()), qlonglong(pages.gzip.size()));
    int sent[2];
    if (::pipe(sent) != 0)
        return 1;
    uint16_t port = 0;
    const pid_t server = StartServer(port, pages, sent[1]);
    ::close(sent[1]);
    if (server < 0) {
        std::fprintf(stderr, "no server\n");
        return 1;
    }
    QTemporaryDir scratch;
    std::printf("server on 127.0.0.1:%u; %d runs of each case and delay; load %s\n", port, runs,
                bench::LoadAverage().c_str());
    std::fflush(stdout);
    for (const Case& c : kCases) {
        if (!only.empty() && only != c.name)
            continue;
        std::printf("%s: %s\n", c.name, c.what);
        for (const int delay : delays.empty() ? c.delays : delays) {
            const std::string when = delay < 0 ? "no click" : "Stop " + std::to_string(delay) + " ms after the last byte";
            std::vector<std::vector<double>> back(builds.size()), late(builds.size());
            for (int run = 0; run < runs; ++run) {
                for (size_t k = 0; k < builds.size(); ++k) {
                    const size_t b = (k + size_t(run)) % builds.size(); // each run begins with the next build
                    const std::string work = scratch.path().toStdString() + "/" + c.name + std::to_string(delay) +
                                             "-" + builds[b].label + std::to_string(run);
                    const std::string output = work + ".out";
                    const bench::ProcessRun child = bench::RunProcess(
                        {builds[b].path, "--run", c.name, std::to_string(delay), std::to_string(port), work,
                         std::to_string(sent[0])},
                        output, false);
                    const std::string report = " " + bench::ReadAll(output);
                    const bool ok = child.ok && bench::Field(report, "ok") == 1;
                    const double startBack = bench::Field(report, "start_back_ms");
                    const double worst = bench::Field(report, "worst_late_after_sent_ms");
                    const size_t status = report.find(" status=");
                    const bool early = bench::Field(report, "early") == 1;
                    std::printf("%-13s %-34s %-6s run %d %s  %s %8.1f ms  handled %8.1f  painted %8.1f  click at "
                                "%7.1f  timer late: %7.1f ms after the last byte (ending at %7.1f, CPU %7.1f), %7.1f in all  [%s]\n",
                                c.name, when.c_str(), builds[b].label.c_str(), run + 1, ok ? "ok   " : early ? "EARLY" : "FAIL ",
                                delay < 0 ? "end  " : "Stop→Start", startBack, bench::Field(report, "handled_ms"),
                                bench::Field(report, "painted_ms"), bench::Field(report, "click_ms"), worst,
                                bench::Field(report, "worst_end_ms"), bench::Field(report, "worst_cpu_ms"),
                                bench::Field(report, "worst_late_ms"),
                                status == std::string::npos ? "" : report.substr(status + 8, report.find('\n', status) - status - 8).c_str());
                    std::fflush(stdout);
                    if (ok) {
                        back[b].push_back(startBack);
                        late[b].push_back(worst);
                    }
                }
            }
            for (size_t b = 0; b < builds.size(); ++b) {
                if (back[b].empty())
                    continue;
                std::printf("%-13s %-34s %-6s %s min %.0f median %.0f max %.0f ms; timer late after the last byte: "
                            "median %.0f max %.0f ms (%zu runs)\n",
                            c.name, when.c_str(), builds[b].label.c_str(), delay < 0 ? "last byte→Start" : "Stop→Start",
                            *std::min_element(back[b].begin(), back[b].end()), bench::Median(back[b]),
                            *std::max_element(back[b].begin(), back[b].end()), bench::Median(late[b]),
                            *std::max_element(late[b].begin(), late[b].end()), back[b].size());
            }
            std::fflush(stdout);
        }
    }
    ::kill(-server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return 0;
}
