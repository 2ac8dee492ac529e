/*
 * Both starters install the message filter before constructing the application, so it also covers
 * Qt's start-up.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGlobal>

namespace {

void DropMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Qt fatal: %s\n", qPrintable(text));
        std::abort();
    }
}

// Outlives the starters, because the application object keeps a reference to its argc.
int g_argc = 0;

} // namespace

std::pair<QByteArray, QByteArray> SplitFirstLine(const QByteArray& input)
{
    const qsizetype lf = input.indexOf('\n');
    if (lf < 0)
        return {QByteArray(), input};
    // For "a\r\nb", lf is 2: the line becomes "a", the rest "b".
    QByteArray line = input.left(lf);
    if (line.endsWith('\r'))
        line.chop(1);
    return {line, input.mid(lf + 1)};
}

void StartCoreApplication(int* argc, char*** argv)
{
    qInstallMessageHandler(DropMessages);
    g_argc = *argc;
    new QCoreApplication(g_argc, *argv);
}

void StartGuiApplication(int* argc, char*** argv)
{
    qInstallMessageHandler(DropMessages);
    // Read while QGuiApplication is constructed, so it must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_argc = *argc;
    new QGuiApplication(g_argc, *argv);
}
