#include "base/branding.h"

QString strProductName;
QString strCompanyName;
QString strWebsite;
bool bUseSkin = false;
bool bExitPending = false;
QString strBrowseTarget;

void LoadBranding()
{
    // The three texts are fixed by the build, never by a setting or a file.
    strProductName = QStringLiteral(LT_PRODUCT_NAME);
    strCompanyName = QStringLiteral(LT_COMPANY_NAME);
    strWebsite = QStringLiteral(LT_WEBSITE);
    bUseSkin = true;
}
