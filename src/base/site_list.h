#pragma once
// Adding and deleting rows of the site list (each row: "Website", "#", "HTML Link",
// "HTML Name", "Description").

#include <QString>

class ListItems;

struct SiteFields {
    QString website; // "Website URL:"; Add rewrites it without its scheme
    QString number;  // "#"
    QString link;    // "Link URL:"
    QString name;    // "Link Text:"
    QString description;
};

// The website text without any "http://" or "https://", whatever their case.
QString StripScheme(const QString& website);

enum class AddOutcome { Added, NoWebsite };
// Appends a row from the fields. `fields.website` is left as the field must show it
// afterwards (without the scheme); nothing is added when no address remains.
AddOutcome AddSite(ListItems& List1, SiteFields& fields);

enum class DeleteOutcome { Deleted, NothingSelected, CurrentSite };
// Removes the selected row unless it is the site being scanned.
DeleteOutcome DeleteSite(ListItems& List1, bool bScanning, qint32 iCurrentSite);

// The "#" field's own check: the text when it converts to a 16-bit number,
// "1" when it does not (the caller tells the user); empty stays empty.
struct NumberCheck {
    bool ok;
    QString text;
};
NumberCheck CheckLinksExpected(const QString& text);
