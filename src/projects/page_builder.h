#pragma once
// The Page Builder: the user's own links page, one anchor for every remote site that
// links back, with the link address, text and description the site list holds for it.
// Texts here use CR LF line breaks; TextFromBox and TextForBox convert to and from the
// "\n" of the window's text boxes.

#include <QString>
#include <optional>

class ListItems;

// The site list's (List1) column for a site: the first row whose Website equals `site`
// exactly (case-sensitive) and whose column is not empty. Without one, GetHtmlLink and
// GetHtmlName give the site text itself and GetSiteDescription an empty text.
QString GetHtmlLink(const ListItems& List1, const QString& site);
QString GetHtmlName(const ListItems& List1, const QString& site);
QString GetSiteDescription(const ListItems& List1, const QString& site);

// The anchor's address: used as it is when it starts with "http://" or "https://" (any
// case); any other address, whatever scheme it has, gets "http://" in front.
QString LinkAddress(const QString& address);

// An address as an anchor's href: blanks, control characters, '"', '<' and '>'
// percent-encoded, then escaped for HTML ("&" as "&amp;").
QString LinkHref(const QString& address);

// Shown (OK button, application title) when Generate Links finds an empty result list.
inline constexpr char kNoLinksMessage[] =
    "No links were found in your Links List to generate HTML from.  Please scan for links first.";

// "Generate Links": one line per site of the result list (List3, in its current order)
// whose Status holds "direct" (any case), each site once:
//   <a href="address"[ target="_blank"]>text</a>[<BR>description]<br><br> CR LF
// The address goes through LinkHref; a link text that is the site's own address is
// escaped for HTML; a typed link text and the description go in as typed.
// with <li>...</li> around the part before "<br><br>" when bulleted. Empty (no value)
// when List3 has no rows: the window shows kNoLinksMessage and keeps txtHTML2 as it is;
// otherwise the text replaces txtHTML2 (an empty text when no row qualifies).
std::optional<QString> GenerateLinks(const ListItems& List3, const ListItems& List1, bool chkNewWin,
                                     bool chkBullet);

// The links page: Pre-Links HTML, CR LF, CR LF, Generated Links, CR LF, CR LF,
// Post-Links HTML and a final CR LF. Nothing is added or escaped.
QString LinksPage(const QString& html1, const QString& html2, const QString& html3);

// "Save Webpage" after its dialog (initial folder: the program folder, no name proposed,
// filter kWebFilesFilter, the name used as chosen; nothing to do for a cancel or an
// empty name). Writes the links page as UTF-8 beside the file and renames it over it
// (SaveUserFile), replacing an existing file without a question; a failed write leaves
// the old file whole, and *error (when given) says why.
bool SaveWebpage(const QString& path, const QString& html1, const QString& html2, const QString& html3,
                 QString* error = nullptr);

inline constexpr char kWebFilesFilter[] =
    "Web Files (*.htm, *.html, *.asp, *.php, *.txt) (*.htm *.html *.asp *.php *.txt)";

QString SaveWebpageFailedMessage(const QString& path, const QString& reason);

// A text box's text ("\n" line breaks) with CR LF line breaks, and back.
QString TextFromBox(const QString& boxText);
QString TextForBox(const QString& text);
