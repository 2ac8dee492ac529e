#pragma once
// The HTML report of the scan that just stopped: counts, ratios and the site, result
// and error tables, written to "tempreport.html" in the program folder; and the
// decisions of "Save Report As", which copies that file elsewhere.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QVector>
#include <QtGlobal>
#include <functional>

#include "base/yield.h"

class ListItems;
class ScanStatistics;

// "tempreport.html" in the program folder.
QString ReportPath();

// Result rows by their Status, compared whole and case-sensitively:
// "Direct Link", "Indirect Link" and "None Found" (without a note).
struct ReportCounts {
    qint32 direct = 0;
    qint32 indirect = 0;
    qint32 nonLinking = 0;
};
ReportCounts CountReportStatuses(const ListItems& List3);

// Text for the inside of an element or a quoted attribute: &, <, >, " and ' become
// entities, and so does every character outside ASCII, which keeps the file readable
// whatever encoding a browser guesses for it.
QString ReportHtmlText(const QString& text);

// The value after "href=": an address without "http://" or "https://" (any case) gets
// "http://" in front, so that a link opens the site and not a file beside the report;
// the value is quoted only when it holds white space, a quote, <, >, ` or is empty.
QString ReportHrefValue(const QString& address);

// What the report reads of the lists and the statistics, taken at one moment: a report
// built from it while other events run shows the lists as they were when it was taken.
// The domain text, the site list (List1: "Website", "#", "HTML Link"), the result list
// (List3: "Site", "Status", "URL"), the error list (lstErr: "Error", "URL"), and this
// scan's pages scanned and links found.
struct ReportSource {
    struct Site {
        QString website, expected, htmlLink;
    };
    struct Result {
        QString site, status, url;
    };
    struct Error {
        QString error, url;
    };
    QString domain;
    QVector<Site> sites;
    QVector<Result> results;
    QVector<Error> errors;
    qint32 pagesScanned = 0;
    qint32 linksFound = 0;
    // The characters of all its texts.
    qsizetype chars() const;
};
ReportSource TakeReportSource(const QString& domain, const ListItems& List1, const ListItems& List3,
                              const ListItems& lstErr, const ScanStatistics& stats);

// The report's text, every line ending in CR LF, handed out a piece at a time, in order;
// `piece` answers false to stop, and so does this then. Dates, times and ratios follow
// the locale; with no sites the three ratios are 0.
using ReportPiece = std::function<bool(QStringView piece)>;
bool BuildReportPieces(const ReportSource& source, const ReportPiece& piece,
                       const QDateTime& now = QDateTime::currentDateTime(), const QLocale& locale = QLocale());

struct ReportWriteResult {
    bool ok = false;
    bool stopped = false; // the yield said stop: nothing written, the old file stays
    QString error;        // why the write failed
};
// Replaces the file with the report built from `source` plus one more CR LF (so it ends
// with an empty line), in UTF-8: written beside it and renamed over it, so that when
// this fails the old file stays and `error` says why. Never held whole, it goes out a
// piece at a time. For a long report `yield` runs between the pieces once a slice of
// time has passed; when it answers false the old file stays.
ReportWriteResult WriteReportFrom(const QString& path, const ReportSource& source, const AutomationYield& yield,
                                  const QDateTime& now = QDateTime::currentDateTime(),
                                  const QLocale& locale = QLocale());

// What the window says when the report could not be written.
QString ReportWriteFailedMessage(const QString& path, const QString& reason);

// ---- Save Report As ------------------------------------------------------------

// The file a chosen name is saved as: ".htm" appended unless the name holds ".htm"
// anywhere, ignoring case.
QString ReportTargetName(const QString& chosen);

inline constexpr char ReportOverwriteQuestion[] = "File already exists.  Are you sure you want to overwrite it?";

enum class SaveReportOutcome {
    NothingChosen, // the dialog was cancelled, or the name was empty or one blank
    Declined,      // the target exists and the user answered Cancel
    NoReport,      // no report has been written yet: nothing to copy, nothing said
    NotAReport,    // the report's name holds no file the program wrote (a link, a pipe, a
                   // file with a second name): nothing copied, kNoReportToSave shown
    Copied,
    Failed,        // the copy failed; the error box was shown and the target is as it was
};

inline constexpr char kNoReportToSave[] = "There is no report to save.";

// After the save dialog: `chosen` is the name it returned (empty for a cancel).
// `confirm` shows ReportOverwriteQuestion with OK and Cancel and returns true for OK;
// `showError` shows "Error: <number> - <description>" with an OK button. Both boxes
// carry the application title. The report is copied over the target only as a whole,
// saved as the user's file (SaveUserFileFrom).
SaveReportOutcome SaveReportAs(const QString& chosen, const QString& reportPath,
                               const std::function<bool(const QString& question)>& confirm,
                               const std::function<void(const QString& message)>& showError);
