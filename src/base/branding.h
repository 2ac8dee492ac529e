#pragma once
// The product's branding and the few flags every window shares.

#include <QString>

// The build's product name, company name and web site (a bare domain, no
// scheme: the browsers navigate to it as it is). Set by LoadBranding.
extern QString strProductName;
extern QString strCompanyName;
extern QString strWebsite;

// The windows are skinned; LoadBranding turns it on.
extern bool bUseSkin;
// The main window was closed while the browser window was open, so closing the
// browser window ends the program.
extern bool bExitPending;
// The page the browser window opens when it loads; "Website" is the product web site.
extern QString strBrowseTarget;

// Reads the branding values compiled into the program and turns skinning on.
// Calling it again sets the same values again.
void LoadBranding();
