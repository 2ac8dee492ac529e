// The real main window and automation window while a server keeps the blocking web
// fetch waiting: a partner page with a redirect marker whose target accepts the
// connection and then sends nothing, or its answer two bytes a second. Measured: the
// longest stall of the event loop, and how soon Stop (or closing the automation
// window) is handled and the fetch has let go.
//
//   bench_stall [--runs R] [--only SCENARIO]
//
// Run as root, it makes its own network and mount namespaces first, with a name
// server on loopback that takes every query and never answers: the "lookup"
// scenarios end the fetch, or the whole program, while a host name is looked up.
//
// Each scenario runs in a process of its own, the window shown at its design size on
// the display (without one: Xvfb and openbox, started here). The servers are a child
// process of this program on 127.0.0.1: nginx has no way to stay silent or trickle a
// header. `scan-gzip-bomb` is a page that inflates past the page bound: the longest
// stall while it inflates and goes through the page steps.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "bench_display.h"
#include "bench_wait.h"
#include "bench_process.h"
#include "support/silent_name_server.h"
#include "app/test_hooks.h"
#include "controls/file_dialog.h"
#include "controls/skin.h"
#include "windows/form1.h"
#include "windows/form4.h"

namespace {

// When the user clicks Stop or closes the automation window: the click waits in the
// queue until the event loop takes it, so it is timed from here.
constexpr qint64 kClickAtMs = 3000;

struct Scenario {
    const char* name;
    const char* what;
};
const Scenario kScenarios[] = {
    {"scan-silent-stop", "scan, marker target silent, Stop at 3 s"},
    {"scan-trickle-stop", "scan, marker target 2 bytes/s, Stop at 3 s"},
    {"scan-silent-limit", "scan, marker target silent, time limit 5 s"},
    {"getlinks-silent-close", "Get Links, page silent, window closed at 3 s"},
    {"posting-trickle-close", "posting, script 2 bytes/s, window closed at 3 s"},
    {"scan-lookup-stop", "scan, marker target's name never resolves, Stop at 3 s"},
    {"getlinks-lookup-close", "Get Links, page's name never resolves, window closed at 3 s"},
    {"scan-gzip-bomb", "scan, a 40 KB gzip page inflating past the 32 MB bound"},
    {"scan-long-link", "scan, partner page with an 8 MiB internal link"},
    {"open-long-site", "Open Project with one 49 MB site line"},
};

// The host the silent name server is asked for; partner.example is in the hosts file.
constexpr const char* kSlowHost = "slow-dns.example";

// A gzip page of a link and 40 MB of NUL bytes, made before the server forks.
std::string GzipBomb()
{
    std::string body = "<a href=\"http://mysite.example/\">me</a>\r\n";
    body.resize(size_t(40) << 20, '\0');
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, uLong(body.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(body.data());
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : std::string();
}
const std::string& Bomb()
{
    static const std::string bomb = GzipBomb();
    return bomb;
}

// ---------------------------------------------------------------------------
// The servers: "/marker-<target>" is a page whose redirect marker points at
// "/<target>"; "/silent.html" never answers; "/trickle.html" answers a byte every
// 500 ms. One process per connection.

void Serve(int c)
{
    std::string path = bench::ReadRequestTarget(c, 16 << 20);
    if (path.empty())
        return;
    path = path.substr(0, path.find('?'));
    auto send = [c](const std::string& bytes) { return ::write(c, bytes.data(), bytes.size()) == ssize_t(bytes.size()); };
    auto page = [](const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
               body;
    };
    if (path == "/marker-lookup") {
        send(page(std::string("<html><body><h1>302 Found</h1><a href=\"http://") + kSlowHost +
                  "/next\">here</a></body></html>"));
    } else if (path.rfind("/marker-", 0) == 0) {
        send(page("<html><head><title>Object moved</title></head>\r\n<body>This object may be found <a href=\""
                  "http://partner.example/" + path.substr(8) + "\">here</a>.</body></html>"));
    } else if (path == "/bomb.html") {
        send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(Bomb().size()) +
             "\r\nConnection: close\r\n\r\n" + Bomb());
    } else if (path == "/long-root") {
        // One internal link of 8 MiB (below the page, so the scan follows it), to a page
        // that links to the own domain.
        std::string link = "/long-root/";
        for (int i = 0; link.size() < (8u << 20); ++i)
            link += "dir" + std::to_string(i * 7919L % 100003) + "/";
        send(page("<html><body>\r\n<a href=\"" + link + "\">long</a>\r\n</body></html>"));
    } else if (path.rfind("/long-", 0) == 0) {
        send(page("<html><body>\r\n<a href=\"http://mysite.example/\">me</a>\r\n</body></html>"));
    } else if (path == "/silent.html") {
        ::sleep(600);
    } else if (path == "/trickle.html") {
        for (const char ch : page("alpha.example|beta.example"))
            if (!send(std::string(1, ch)) || ::usleep(500000) != 0)
                return;
    } else {
        send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
}

// The server process, leader of its own process group so that its connections end
// with it. Listens on `port` when it is not 0. Returns its id, or -1.
pid_t StartServer(uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return -1;
    port = ntohs(address.sin_port);
    Bomb();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::signal(SIGCHLD, SIG_IGN);
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                continue;
            if (::fork() == 0) {
                ::close(fd);
                Serve(c);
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
// One scenario in the real windows.

int RunScenario(int argc, char** argv, const std::string& name, quint16 port, const QString& scratch)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QDir().mkpath(scratch);
    SetAppPathForTests(scratch);
    SetSettingsFoldersForTests(scratch + QStringLiteral("/user"), scratch + QStringLiteral("/machine"));
    const bool lookup = name.find("lookup") != std::string::npos;
    // The override would spare the fetch its look-up: the namespace's hosts file and
    // port 80 take its place.
    if (!lookup)
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), port);
    LoadBranding();
    Form1 f;
    f.Form_Load();
    f.show();
    for (QCheckBox* box : {f.chkAuto, f.chkAuto2, f.chkAudioEmail, f.chkAudioNext, f.chkAudioFinished})
        box->setChecked(false);
    const bool scan = name.rfind("scan-", 0) == 0;
    const bool longLink = name == "scan-long-link";
    const bool open = name == "open-long-site";
    const QString project = scratch + QStringLiteral("/long.prj");
    if (open) {
        // Written by a window never shown: only the opening is measured.
        Form1 writer;
        writer.Form_Load();
        writer.txtDomain->setText(QStringLiteral("mysite.example"));
        const QString site = QStringLiteral("long.example/") + QStringLiteral("abcdefghij0123456789/").repeated(49'000'000 / 21);
        writer.list1.setSubItem(writer.list1.add(site), 1, QStringLiteral("1"));
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return project; });
        writer.cmdSave_Click();
        writer.bSaved = true;
    }
    const bool trickle = name.find("trickle") != std::string::npos;
    const QString target = lookup ? QStringLiteral("lookup")
                           : trickle ? QStringLiteral("trickle.html") : QStringLiteral("silent.html");
    f.txtDomain->setText(QStringLiteral("mysite.example"));
    f.txtTimeout->setText(name == "scan-silent-limit" ? QStringLiteral("5") : QStringLiteral("60"));
    f.Text1->setText(name == "scan-gzip-bomb" ? QStringLiteral("partner.example/bomb.html")
                     : longLink                  ? QStringLiteral("partner.example/long-root")
                                                 : QStringLiteral("partner.example/marker-") + target);
    if (!open)
        f.cmdAdd_Click();
    bench::WaitFor([&] { return f.windowHandle() && f.windowHandle()->isExposed(); }, 5000);
    Form4* automation = nullptr;
    if (!scan && !open) {
        f.Command7_Click();
        automation = f.form4;
        automation->Text1->setText(lookup ? QStringLiteral("http://%1/links.htm").arg(QLatin1String(kSlowHost))
                                          : QStringLiteral("http://partner.example/") + target);
        automation->Text3->setText(QStringLiteral("http://partner.example/") + target + QStringLiteral("?d=$domain"));
        const int row = f.list3.add(QStringLiteral("a.example"));
        f.list3.setSubItem(row, 1, QStringLiteral("Direct Link"));
        f.list3.setSubItem(row, 3, QStringLiteral("a.example/links.htm"));
        bench::WaitFor([&] { return automation->windowHandle() && automation->windowHandle()->isExposed(); }, 5000);
    }
    bench::WaitFor([] { return false; }, 1500); // the browsers' first pages settle

    bench::StallWatch stall; // how late a 10 ms timer comes

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 pressedAt = -1, handledAt = -1, returnedAt = -1;
    bool ok = false;
    QTimer::singleShot(90000, &loop, &QEventLoop::quit); // a bound: a scenario that hangs fails
    stall.start();
    clock.start();
    if (open) {
        QTimer::singleShot(0, [&] {
            f.cmdOpen_Click();
            handledAt = clock.elapsed();
            // The opened list is drawn at the window's next turns.
            QTimer::singleShot(2000, [&] {
                ok = f.list1.count() == 1;
                loop.quit();
            });
        });
    } else if (scan) {
        QObject::connect(f.cmdStop, &QPushButton::clicked, [&] { handledAt = clock.elapsed(); });
        QObject::connect(&f, &Form1::ScanCheckpointShown, [&] {
            if (f.engine.scanning() || f.statusPanel[0]->text() != QLatin1String("Stopped"))
                return;
            if (handledAt < 0)
                handledAt = clock.elapsed(); // the scan ended by itself
            ok = true;
            // The result rows are drawn at the window's next turns: measured too.
            QTimer::singleShot(longLink ? 1000 : 0, &loop, &QEventLoop::quit);
        });
        if (name != "scan-silent-limit" && name != "scan-gzip-bomb" && !longLink) {
            QTimer::singleShot(kClickAtMs, Qt::PreciseTimer, [&] {
                pressedAt = kClickAtMs;
                f.cmdStop->click();
            });
        }
        f.Command1->click();
    } else {
        Form4* w = automation;
        QPointer<Form4> window = w;
        QTimer::singleShot(kClickAtMs, Qt::PreciseTimer, [&] {
            pressedAt = kClickAtMs;
            if (window)
                window->close();
            handledAt = clock.elapsed();
        });
        QTimer::singleShot(0, [&] {
            (name.rfind("posting", 0) == 0 ? w->Command2 : w->Command1)->click();
            ok = pressedAt >= 0; // the button's step ended after the close
            loop.quit();
        });
    }
    loop.exec();
    returnedAt = clock.elapsed(); // the nested fetch has unwound
    stall.stop();
    std::printf("result ok=%d stall_us=%ld pressed_ms=%lld handled_ms=%lld returned_ms=%lld rows=%d\n", ok ? 1 : 0,
                long(stall.maxMs * 1000), pressedAt, handledAt, returnedAt, f.list3.count());
    std::fflush(stdout);
    f.bSaved = true;
    return ok ? 0 : 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_stall [--runs R] [--only SCENARIO]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Children: bench_stall --run SCENARIO PORT SCRATCH
    if (argc == 5 && std::strcmp(argv[1], "--run") == 0) {
        int childArgc = 1;
        return RunScenario(childArgc, argv, argv[2], quint16(std::atoi(argv[3])), QString::fromLocal8Bit(argv[4]));
    }
    int runs = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            return Usage();
    }
    if (runs < 1)
        return Usage();

    QTemporaryDir resolverFiles;
    // Its sockets stay open for the program's life.
    static SilentNameServer nameServer;
    const QString why = nameServer.enter(QFile::encodeName(resolverFiles.path()), "127.0.0.1 localhost partner.example");
    const bool lookups = why.isEmpty();
    if (!lookups)
        std::printf("no name-lookup scenarios (%s)\n", qPrintable(why));
    bench::XDisplay display;
    // The name server's namespace is the one the scan must look names up in.
    if (!display.start(!lookups))
        return 1;
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    uint16_t port = lookups ? 80 : 0; // the scan's own connections go to port 80
    const pid_t server = StartServer(port);
    if (server < 0) {
        std::fprintf(stderr, "no server\n");
        return 1;
    }
    QTemporaryDir scratch;
    const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    std::printf("servers on 127.0.0.1:%u; %d runs of each scenario; load %s\n", port, runs,
                bench::LoadAverage().c_str());
    for (const Scenario& scenario : kScenarios) {
        if ((!only.empty() && only != scenario.name) || (!lookups && std::strstr(scenario.name, "lookup")))
            continue;
        std::vector<double> stalls, handled, returned;
        for (int run = 0; run < runs; ++run) {
            const std::string work = scratch.path().toStdString() + "/" + scenario.name + std::to_string(run);
            const std::string output = work + ".out";
            const bench::ProcessRun child =
                bench::RunProcess({self, "--run", scenario.name, std::to_string(port), work}, output, false);
            const std::string report = " " + bench::ReadAll(output);
            const bool ok = child.ok && bench::Field(report, "ok") == 1;
            const double stall = bench::Field(report, "stall_us") / 1000.0;
            const double pressed = bench::Field(report, "pressed_ms");
            const double done = bench::Field(report, "handled_ms") - std::max(pressed, 0.0);
            const double back = bench::Field(report, "returned_ms") - std::max(pressed, 0.0);
            std::printf("%-22s run %d %s  longest stall %6.1f ms  handled %7.0f ms and fetch ended %7.0f ms after %s\n",
                        scenario.name, run + 1, ok ? "ok  " : "FAIL", stall, done, back,
                        pressed >= 0 ? "the click" : "Start");
            std::fflush(stdout);
            if (ok) {
                stalls.push_back(stall);
                handled.push_back(done);
                returned.push_back(back);
            }
        }
        if (!stalls.empty())
            std::printf("%-22s %s: longest stall median %.1f ms (worst %.1f); fetch ended after %.0f ms (median)\n",
                        scenario.name, scenario.what, bench::Median(stalls),
                        *std::max_element(stalls.begin(), stalls.end()), bench::Median(returned));
    }
    ::kill(-server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return 0;
}
