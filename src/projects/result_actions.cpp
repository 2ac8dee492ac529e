/*
 * Turns the selected row of a list into an address to open, a text to copy or a hand-made verdict.
 * Addresses pass from SelectedSubItem through BrowseAddress, and those meant for the system's
 * handler also through the checks in ExternalAddress. Rows count from 1, so a selected index of 0
 * or less means no selection and ends in an empty string or false.
 */
#include "projects/result_actions.h"

#include "scan/scan_engine.h"
#include "base/list_items.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

enum ResultColumn { StatusColumn = 1, UrlColumn = 3 };
enum ErrorColumn { ErrorUrlColumn = 1 };

bool HasScheme(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(address).hasMatch();
}

QString SelectedSubItem(const ListItems& list, int column)
{
    const int row = list.selectedIndex();
    return row > 0 ? list.subItem(row, column) : QString();
}

} // namespace

QString BrowseAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    return HasScheme(trimmed) ? trimmed : QStringLiteral("http://") + trimmed;
}

QString ResultBrowseAddress(const ListItems& List3) { return BrowseAddress(SelectedSubItem(List3, UrlColumn)); }

QString ErrorBrowseAddress(const ListItems& lstErr) { return BrowseAddress(SelectedSubItem(lstErr, ErrorUrlColumn)); }

QString ExternalAddress(const QString& address)
{
    const QString prepared = BrowseAddress(address);
    if (prepared.isEmpty())
        return {};
    const QUrl url(prepared);
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return {};
    // QUrl serves only as a check; returning its own text could change the address's encoding.
    return prepared;
}

QString ErrorExternalAddress(const ListItems& lstErr)
{
    return ExternalAddress(SelectedSubItem(lstErr, ErrorUrlColumn));
}

QString CopyFieldText(const ListItems& List3, CopyField field)
{
    const int row = List3.selectedIndex();
    if (row <= 0)
        return {};
    return field == CopyField::Site ? List3.text(row) : List3.subItem(row, UrlColumn);
}

bool MarkResult(ListItems& List3, int row, ResultMark mark)
{
    // MarkSelectedResult relies on this check when no row is selected.
    if (row < 1 || row > List3.count())
        return false;
    const bool found = mark == ResultMark::Found;
    const QString status = found ? QStringLiteral("Direct Link") : QStringLiteral("None Found");
    const int icon = found ? kIconLink : kIconMissing;
    // Compared before the setters below overwrite the old values. Colour does not count, as the
    // project file does not keep it.
    const bool changed = List3.subItem(row, StatusColumn) != status || List3.smallIcon(row) != icon;
    List3.setSubItem(row, StatusColumn, status);
    List3.setForeColor(row, found ? kColorBlue : kColorRed);
    List3.setSmallIcon(row, icon);
    return changed;
}

bool MarkSelectedResult(ListItems& List3, ResultMark mark) { return MarkResult(List3, List3.selectedIndex(), mark); }
