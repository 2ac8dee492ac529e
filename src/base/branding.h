#pragma once
// The product's branding.

#include <QString>

// The build's product name, company name and web site (a bare domain, no
// scheme: the browsers navigate to it as it is). Set by ReadBranding.
extern QString strProductName;
extern QString strCompanyName;
extern QString strWebsite;

// Reads the branding values compiled into the program. Calling it again sets the
// same values again.
void ReadBranding();
