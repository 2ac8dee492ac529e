#pragma once
// Result posting: the address requested for each row of the result list, built from
// the user's template with the variables "$domain", "$status" and "$domain2", the
// log entries, and the texts of the two help boxes.

#include <QList>
#include <QString>
#include <optional>

class ListItems;
struct ScriptAnswer;

// Sample values of the help boxes: a partner site and the host of the user's script.
inline constexpr char kSampleSite[] = "www.example.com";
inline constexpr char kSampleScriptHost[] = "www.example.org";

// A value for a URL's query: A-Z a-z 0-9 - . _ ~ stay, every other byte of its
// UTF-8 form becomes "%XX" (a blank too), so no value can add a parameter and every
// character reaches the script.
QString PercentEncodeValue(const QString& value);

// The template with every "$domain2", "$domain" and "$status" (any case) replaced by
// its encoded value, in one pass from left to right: a value is never searched for
// variables again, and "$domain2" is never read as "$domain" and "2".
QString BuildPostingUrl(const QString& tmpl, const QString& domain, const QString& status,
                        const QString& domain2);

// "$status" for a result row's "Status": "True" when it holds "direct" (direct and
// redirect links), nothing for a "Missing" row (it is not posted), else "False".
std::optional<QString> PostingStatusValue(const QString& status);

struct PostingRequest {
    int row = 0;  // position in the result list, from 1
    QString site; // the "Site" column
    QString url;  // the address to request
};

// The request for one row of the result list (columns "Site", "Status", "URL" found
// by their captions), or nothing when the row is not posted or does not exist.
std::optional<PostingRequest> PostingRequestForRow(const ListItems& List3, int row, const QString& tmpl);
// The requests for every row, in list order.
QList<PostingRequest> PostingRequests(const ListItems& List3, const QString& tmpl);

// The log lines for one request: "URL: " and the address; then "Failed: " and why
// when it failed; then "Returned: " and the answer when there is one, its first
// kMaxLoggedAnswer characters and how many more there are (the log's text box lays a
// long line out again at every change, which would stall the window). CR LF breaks.
inline constexpr qsizetype kMaxLoggedAnswer = 64 * 1024;
QString PostingLogEntry(const QString& address, const ScriptAnswer& answer);

// The texts of the message boxes "URL Variables" and "URL Example" (CR LF breaks).
inline constexpr char kUrlVariablesTitle[] = "URL Variables";
inline constexpr char kUrlExampleTitle[] = "URL Example";
QString UrlVariablesText();
// `scriptPage` is the template the user entered; the example shows it filled in.
QString UrlExampleText(const QString& scriptPage);
