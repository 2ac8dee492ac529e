#include <QApplication>

#include "scan/net_endpoint.h"
#include "windows/form1.h"
#include "windows/frm_splash.h"

int main(int argc, char** argv)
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
