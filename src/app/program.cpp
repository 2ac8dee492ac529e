#include "app/program.h"

#include <QApplication>

#include "scan/net_endpoint.h"
#include "windows/form1.h"
#include "windows/frm_splash.h"

#include <cstdio>
#include <cstdlib>

namespace {

const int* g_exitCode = nullptr;

void EndIfLookupAbandoned()
{
    if (!NameLookupAbandoned())
        return;
    std::fflush(nullptr);
    std::_Exit(g_exitCode ? *g_exitCode : 0);
}

} // namespace

void EndWithoutWaitingForAbandonedLookups(const int* exitCode)
{
    g_exitCode = exitCode;
    // Routines run last added first: this one, added before the others, runs after them.
    qAddPostRoutine(EndIfLookupAbandoned);
}

int RunLinkTally(int& argc, char** argv)
{
    // A host-name look-up the scan gave up must not keep the program for as long as
    // the name server takes once its windows have closed.
    static int exitCode = 0;
    EndWithoutWaitingForAbandonedLookups(&exitCode);
    // The embedded browser needs this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(LT_PRODUCT_NAME));
    QApplication::setOrganizationName(QStringLiteral(LT_COMPANY_NAME));

    auto* splash = new frmSplash([] {
        auto* form = new Form1;
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->Form_Load();
        return form;
    });
    splash->Start();
    exitCode = app.exec();
    return exitCode;
}
