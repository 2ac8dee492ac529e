#pragma once
// List contents written and read as "cell|cell|..." strings, the row's text first.

#include <QLatin1Char>
#include <QString>
#include <QStringList>

#include "base/list_items.h"

// Every row of the list, its text and each sub-item joined with '|'.
inline QStringList Rows(const ListItems& list)
{
    QStringList rows;
    for (int r = 1; r <= list.count(); ++r) {
        QStringList cells{list.text(r)};
        for (int c = 1; c < list.columnCount(); ++c)
            cells << list.subItem(r, c);
        rows << cells.join('|');
    }
    return rows;
}

// Adds rows given as "cell|cell|..." (the row's text first).
inline void Fill(ListItems& list, const QStringList& rows)
{
    for (const QString& rowText : rows) {
        const QStringList cells = rowText.split(QLatin1Char('|'));
        const int row = list.add(cells.first());
        for (int i = 1; i < cells.size(); ++i)
            list.setSubItem(row, i, cells[i]);
    }
}

// A row of the result list (Site, Status, No. "1", URL).
inline void AddResult(ListItems& list, const QString& site, const QString& status, const QString& url)
{
    const int row = list.add(site);
    list.setSubItem(row, 1, status);
    list.setSubItem(row, 2, QStringLiteral("1"));
    list.setSubItem(row, 3, url);
}
