// Open Project as users run it: the real main window, shown on an X display, opens
// generated project files of several sizes, and what the user would choose instead of a
// project (a device, a pipe). Each open runs in a process of its own, so its peak memory
// is its own; a child that does not finish within a minute is ended by its own alarm.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" bench_open [--mb N]... [--text-mb N]...
//
// Per open: the time from the click to the end of Open, the longest time the window did
// not answer (how late a 10 ms timer came) from the click to a second after Open, the
// peak resident size of the process, and the window's site count and saved flag
// afterwards (the window holds 3 unsaved sites before).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_wait.h"
#include "bench_process.h"
#include "app/test_hooks.h"
#include "controls/file_dialog.h"
#include "controls/msg_box.h"
#include "controls/skin.h"
#include "projects/project_file.h"
#include "windows/form1.h"

namespace {

constexpr int kChildSeconds = 60;

// A project of about `megabytes` MB: site lines as a real project holds them, then the
// three texts and result lines for half the sites.
bool WriteProjectOfSize(const QString& path, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 bytes = megabytes << 20;
    if (file.write("mysite.example\r\n") < 0)
        return false;
    qint64 written = 0;
    QByteArray block;
    for (int i = 0; written < bytes; ++i) {
        block += QStringLiteral("partner%1.example/links.html|1|http://partner%1.example/|Partner %1|A site about "
                                "things, number %1\r\n")
                     .arg(i)
                     .toLatin1();
        if (i % 2 == 0)
            block += QStringLiteral("RESULT:2|partner%1.example|Direct Link|001|partner%1.example/links.html\r\n")
                         .arg(i)
                         .toLatin1();
        if (block.size() >= (1 << 20) || written + block.size() >= bytes) {
            if (file.write(block) != block.size())
                return false;
            written += block.size();
            block.clear();
        }
    }
    return file.write("HTML01:<p>before</p>\r\nHTML02:\r\nHTML03:<p>after</p>\r\n\r\n") > 0;
}

// A project the program saves itself: a few sites and results, and a Pre-Links text of
// about `megabytes` MB of HTML lines, which the file holds as one line.
bool WriteProjectWithText(const QString& path, qint64 megabytes)
{
    ProjectData data;
    data.domain = QStringLiteral("mysite.example");
    for (int i = 0; i < 20; ++i) {
        const QString site = QStringLiteral("partner%1.example").arg(i);
        data.sites.append({site + QStringLiteral("/links.html"), QStringLiteral("1"), QStringLiteral("http://") + site,
                           QStringLiteral("Partner %1").arg(i), QStringLiteral("A site about things")});
        data.results.append({2, site, QStringLiteral("Direct Link"), QStringLiteral("001"), site, 0});
    }
    QString text;
    const qint64 bytes = megabytes << 20;
    text.reserve(bytes);
    for (int i = 0; text.size() < bytes; ++i)
        text += QStringLiteral("<p><a href=\"http://partner%1.example/\">Partner %1</a> - a site about things</p>\r\n")
                    .arg(i);
    data.html1 = text;
    data.html2 = QString();
    data.html3 = QStringLiteral("<p>after</p>");
    return SaveProjectFile(path, data);
}

// The child: one Open of `project` in a shown main window.
int RunOpen(int argc, char** argv, const QString& project, const QString& scratch)
{
    ::alarm(kChildSeconds);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QDir().mkpath(scratch);
    SetAppPathForTests(scratch);
    SetSettingsFoldersForTests(scratch + QStringLiteral("/user"), scratch + QStringLiteral("/machine"));
    QStringList messages;
    SetMsgBoxHandlerForTests([&messages](const QString& text, int, const QString&) {
        messages << text;
        return int(MsgResultOk);
    });
    SetFileDialogHandlerForTests([&project](const FileDialogRequest&) { return project; });
    LoadBranding();
    Form1 f;
    f.Form_Load();
    f.show();
    for (const char* site : {"kept-one.example", "kept-two.example", "kept-three.example"}) {
        f.Text1->setText(QString::fromLatin1(site));
        f.cmdAdd_Click();
    }
    bench::WaitFor([&] { return f.windowHandle() && f.windowHandle()->isExposed(); }, 5000);
    bench::WaitFor([] { return false; }, 1500);
    const long before = bench::StatusKiB("VmRSS");

    bench::StallWatch stall; // how late a 10 ms timer comes
    std::printf("open begins\n");
    std::fflush(stdout);
    QElapsedTimer clock;
    double seconds = 0;
    QStringList shown; // the messages of Open
    QTimer::singleShot(0, &f, [&] {
        clock.start();
        f.cmdOpen->click();
        seconds = double(clock.nsecsElapsed()) / 1e9;
        shown = messages;
        // The window showing what Open put into it counts too.
        QTimer::singleShot(1000, &f, [] { QCoreApplication::quit(); });
    });
    stall.start();
    app.exec();
    stall.stop();
    QString message = shown.join(QLatin1Char(' '));
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("result ok=1 seconds=%.6f stall_us=%ld rss_before_kib=%ld peak_kib=%ld sites=%d saved=%d\n"
                "message %s\n",
                seconds, long(stall.maxMs * 1000), before, bench::StatusKiB("VmHWM"), f.list1.count(),
                f.bSaved ? 1 : 0, qPrintable(message.left(200)));
    std::fflush(stdout);
    f.bSaved = true;
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_open [--mb N]... [--text-mb N]...   (on an X display: xvfb-run -a bench_open)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Child: bench_open --run PROJECT SCRATCH
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0) {
        int childArgc = 1;
        return RunOpen(childArgc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    std::vector<int> sizes, textSizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc)
            sizes.push_back(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--text-mb") == 0 && i + 1 < argc)
            textSizes.push_back(std::atoi(argv[++i]));
        else
            return Usage();
    }
    if (sizes.empty() && textSizes.empty()) {
        sizes = {1, 16, 48, 64, 256};
        textSizes = {24};
    }
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
        return Usage();
    // The browsers refuse to run as root with their sandbox on.
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    QTemporaryDir scratch;
    const QString dir = scratch.path();
    std::vector<std::pair<std::string, QString>> cases;
    for (int mb : sizes) {
        const QString path = dir + QStringLiteral("/p%1.prj").arg(mb);
        if (!WriteProjectOfSize(path, mb)) {
            std::fprintf(stderr, "the project could not be written\n");
            return 1;
        }
        cases.push_back({std::to_string(mb) + " MB project (" +
                             std::to_string(QFileInfo(path).size() * 10 / 1048576 / 10.0).substr(0, 5) + " MiB)",
                         path});
    }
    for (int mb : textSizes) {
        const QString path = dir + QStringLiteral("/t%1.prj").arg(mb);
        if (!WriteProjectWithText(path, mb)) {
            std::fprintf(stderr, "the project could not be written\n");
            return 1;
        }
        cases.push_back({std::to_string(mb) + " MB Page Builder text", path});
    }
    const QString pipe = dir + QStringLiteral("/pipe.prj");
    if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0)
        cases.push_back({"a pipe nobody writes", pipe});
    cases.push_back({"/dev/zero", QStringLiteral("/dev/zero")});

    const std::string self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toStdString();
    for (const auto& [name, path] : cases) {
        const std::string output = (dir + QStringLiteral("/out.txt")).toStdString();
        const std::string work = (dir + QStringLiteral("/work")).toStdString();
        QDir(QString::fromStdString(work)).removeRecursively();
        const bench::ProcessRun run = bench::RunProcess({self, "--run", path.toStdString(), work}, output, false);
        const std::string report = " " + bench::ReadAll(output);
        if (!run.ok || bench::Field(report, "ok") != 1) {
            std::printf("%-32s did not finish: %s after %.1f s\n", name.c_str(),
                        run.seconds >= kChildSeconds - 1 ? "still blocked, ended by its alarm" : "the program ended",
                        run.seconds);
            continue;
        }
        const size_t at = report.find("message ");
        std::printf("%-32s open %7.3f s  max stall %8.1f ms  peak %7.1f MiB (window before: %6.1f MiB)  sites "
                    "after: %.0f  saved flag: %.0f\n    message: %s",
                    name.c_str(), bench::Field(report, "seconds"), bench::Field(report, "stall_us") / 1000.0,
                    bench::Field(report, "peak_kib") / 1024.0, bench::Field(report, "rss_before_kib") / 1024.0,
                    bench::Field(report, "sites"), bench::Field(report, "saved"),
                    at == std::string::npos ? "\n" : report.substr(at + 8).c_str());
        std::fflush(stdout);
    }
    return 0;
}
