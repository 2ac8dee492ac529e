#include <QApplication>

#include "windows/form1.h"
#include "windows/frm_splash.h"

int main(int argc, char** argv)
{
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
    return app.exec();
}
