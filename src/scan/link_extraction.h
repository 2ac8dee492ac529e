#pragma once
// The address of the first "href=" of a page line, as the scan takes it: up to the
// first quote or ">", blanks trimmed, and dropped (empty result) when it cannot lead
// to a page: too short, a script or mail link, a file type that is no page, a local
// file, or an anchor.

#include <QString>
#include <QStringList>
#include <optional>

#include "base/yield.h"

// The page steps below come also in pieces of `piece` characters (or lines), with
// slices.goOn() between two pieces, for a page big enough to hold the window up; they
// give the same result, or nothing once goOn() said no.

QString ExtractHrefLink(QStringView line);
// The same, the link copied out of the line in pieces (JoinInSlices); nothing once
// goOn() said no.
std::optional<QString> ExtractHrefLink(QStringView line, SlicedYield& slices);

// The page as page saving leaves it for reading: blanks after "href=" removed (eight
// passes, from eight blanks down to one), then a line break put before every "href=",
// which is written in lower case.
QString NormaliseHrefs(QString page);
std::optional<QString> NormaliseHrefs(QString page, SlicedYield& slices, qsizetype piece = kLongTextChars);

// The page's lines as a line-by-line read gives them: split at CR LF or a lone CR.
QStringList PageLines(const QString& page);

// The lines of PageLines(page + CR LF), one at a time and without copying the page,
// so a page of millions of lines is not split all at once. The page must outlive it.
class PageLineReader {
public:
    explicit PageLineReader(QStringView page) : m_page(page) {}
    // The next line; false after the last.
    bool next(QStringView& line);

private:
    QStringView m_page;
    qsizetype m_pos = 0;
};
// The text with every CR and every LF removed.
QString WithoutLineBreaks(QStringView text);
// The same, written into `out`, whose memory is reused when nothing else shares it.
void WithoutLineBreaksInto(QStringView text, QString& out);
// False when goOn() said no; `out` then holds nothing of use.
bool WithoutLineBreaksInto(QStringView text, QString& out, SlicedYield& slices, qsizetype piece = kLongTextChars);

// The lines PageLines gives for the page followed by CR LF (as the page file holds
// it), as views into `page`.
QList<QStringView> PageLineViews(QStringView page);
std::optional<QList<QStringView>> PageLineViews(QStringView page, SlicedYield& slices,
                                                qsizetype piece = kLongTextChars);
