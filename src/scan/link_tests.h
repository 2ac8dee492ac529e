#pragma once
// The yes-or-no questions link extraction asks about each resolved link and about
// the current page. Three of them normalise their argument in place, and the scan
// keeps the normalised form: the queued link is the form IsKnownUrl leaves, the
// result row's URL the form IsLinkingUrl leaves.

#include <QString>
#include <QStringList>
#include <QVector>

#include "scan/scan_limits.h"

class ListItems;

// Is the link already known: a listed site (List1, "Website" = row text), part of a
// queued page (List2, row text) or part of a page in the history (strPages, indices
// 0 to lPagesFound)? Strips scheme remnants and surrounding blanks from `link`.
// Once the history index passes its last entry every link counts as known.
bool IsKnownUrl(QString& link, const ListItems& List1, const ListItems& List2,
                const QVector<QString>& strPages, qint32 lPagesFound);

// The form IsKnownUrl gives a link: scheme remnants and surrounding blanks removed.
QString KnownUrlForm(const QString& link);
// How a link and a listed site are compared: lower-case "www." removed, lower-cased.
QString SiteCompareForm(const QString& text);

// Does the link lie inside the current page's folder? Never with an empty site list.
bool IsInternalLink(const QString& link, const ListItems& List1, const QString& strCurDir);

// Has the page already produced a result row: is `address` part of the URL of one
// of the current site's result rows (`siteRowUrls`)? Rows of earlier sites never
// count. Strips scheme remnants and blanks from `address`.
bool IsLinkingUrl(QString& address, const QStringList& siteRowUrls);
// Its two halves: the address's normalisation, and the search of the rows.
void NormaliseLinkingUrl(QString& address);
bool AnyRowContains(const QStringList& siteRowUrls, const QString& address);

// Does the link contain the own domain text, ignoring case? An empty domain
// matches nothing.
bool IsDirectLink(const QString& link, const QString& txtDomain);

// Is the link's host the own domain's host (case counts)? Reduces `link` to its host.
// An empty domain matches nothing.
bool IsDomainLink(QString& link, const QString& txtDomain);
// IsDomainLink's answer for a copy of the link, without making one where it can.
bool IsDomainLinkOf(const QString& link, const QString& txtDomain);
