#pragma once
// Candidate partner sites for the automation window's "Get Links": the targets of
// the links on the user's own links page (Simple mode) and the names a script on
// the user's site lists with a delimiter (Advanced mode).

#include <QString>
#include <QStringList>
#include <functional>

#include "base/yield.h"

class ListItems;

// ---- Simple mode: the user's links page -----------------------------------------

// The user's own site, from the address of the links page: every "http://",
// "https://" and "www." removed (exact case), then cut after the first "/".
// "http://www.mysite.example/links.htm" gives "mysite.example/".
QString SiteBase(const QString& linksPageAddress);

// True when an href value names something that is no partner page (scripts, mail,
// images, media, documents, archives, anchors): a plain substring test, any case.
bool IsSkippedLinkValue(const QString& value);

// Resolves one href value against the site base: a scheme-less address. Leaves the
// same text in `link`.
QString ResolveSiteLink(QString& link, const QString& base);

// The links that lead away from the user's site, in page order, joined by ",".
// The page is split in memory into lines, with a line break before every "href=".
// `yield` runs before every line and after every link found; `status` receives
// "Extracted <n> link(s)" after each one. Stops early when the yield says so.
QString ExtractExternalLinks(const QString& page, const QString& base, const AutomationYield& yield = {},
                             const std::function<void(const QString&)>& status = {});

// ---- Advanced mode: the user's domain-list script --------------------------------

// The delimiters of the four list entries of the delimiter box, by index.
inline constexpr const char* kDelimiterChoices[] = {"Vertical Bar Symbol", "Percent Symbol", "Comma",
                                                    "Exclamation Point"};
inline constexpr const char* kDelimiters[] = {"|", "%", ",", "!"};
inline constexpr char kDelimiterPrompt[] = "Select or Type a Delimiter";

// The delimiter for list index `index` (0 to 3); any other index: the typed text.
QString DelimiterFor(int index, const QString& typedText);

// The script's output as a ","-separated list: CR LF pairs and tags removed, then
// blanks and the delimiter (any case) turned into ",". An empty delimiter only
// removes the blanks. Linear in the text; `yield` runs once per time slice, and an
// empty list comes back when it says stop.
QString DomainListFromScript(QString text, const QString& delimiter, const AutomationYield& yield = {});

// ---- Both modes -------------------------------------------------------------------

// The pieces of a ","-separated list, blanks trimmed at both ends; an empty list has
// none, an empty piece stays (as an empty text).
QStringList SplitExtractedList(const QString& list);

// Appends every selected, non-blank candidate to the site list ("#" = "1"), in list
// order; returns how many rows were added.
int AddSelectedCandidates(const ListItems& candidates, ListItems& List1);
