/*
 * Moves site entries between the input fields and the list, holding no state of its own: each
 * function works on what it is handed and reports the outcome as a value for the caller to act on.
 */
#include "base/site_list.h"

#include "base/list_items.h"
#include "base/text_utils.h"

QString StripScheme(const QString& website)
{
    return ReplaceNoCase(ReplaceNoCase(website, QStringLiteral("http://"), {}),
                         QStringLiteral("https://"), {});
}

AddOutcome AddSite(ListItems& List1, SiteFields& fields)
{
    // The fallback "1" goes into the new row only; fields.number keeps what was typed.
    const QString number = IsBlankField(fields.number) ? QStringLiteral("1") : fields.number;
    fields.website = StripScheme(fields.website);
    const QString website = fields.website.trimmed();
    // Blanks alone are no address either, not only a single blank.
    if (website.isEmpty())
        return AddOutcome::NoWebsite;
    const int row = List1.add(website);
    List1.setSubItem(row, 1, number);
    List1.setSubItem(row, 2, fields.link);
    List1.setSubItem(row, 3, fields.name);
    List1.setSubItem(row, 4, fields.description);
    return AddOutcome::Added;
}

DeleteOutcome DeleteSite(ListItems& List1, bool bScanning, qint32 iCurrentSite)
{
    const int row = List1.selectedIndex();
    // Rows count from 1 here, so a lower index means that nothing is selected.
    if (row < 1)
        return DeleteOutcome::NothingSelected;
    if (bScanning && row == iCurrentSite)
        return DeleteOutcome::CurrentSite;
    List1.remove(row);
    return DeleteOutcome::Deleted;
}

NumberCheck CheckLinksExpected(const QString& text)
{
    // Accepted text comes back as typed: "2.5" converts to 2 but stays "2.5", while "40000" is out
    // of range and yields "1".
    if (text.isEmpty() || ToInt16(text))
        return {true, text};
    return {false, QStringLiteral("1")};
}
