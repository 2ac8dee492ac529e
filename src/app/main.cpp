#include <QApplication>

#include "shell/form1.h"

int main(int argc, char** argv)
{
    // The embedded browser needs this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(LT_PRODUCT_NAME));
    QApplication::setOrganizationName(QStringLiteral(LT_COMPANY_NAME));

    Form1 form;
    form.Form_Load();
    form.show();
    return app.exec();
}
