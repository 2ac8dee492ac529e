#include "base/branding.h"

QString strProductName;
QString strCompanyName;
QString strWebsite;

void ReadBranding()
{
    // The three texts are fixed by the build, never by a setting or a file.
    strProductName = QStringLiteral(LT_PRODUCT_NAME);
    strCompanyName = QStringLiteral(LT_COMPANY_NAME);
    strWebsite = QStringLiteral(LT_WEBSITE);
}
