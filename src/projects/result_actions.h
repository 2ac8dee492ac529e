#pragma once
// The user's actions on the result list (List3: text "Site", sub-items 1 "Status",
// 2 "No.", 3 "URL") and the error list (lstErr: text "Error", sub-item 1 "URL"):
// which address a row opens, what its copy items put on the clipboard, and the
// hand-made verdicts. Every action works on the list's selected row; with none
// selected it does nothing.

#include <QString>

class ListItems;

// The address a row opens: "http://" in front when it does not start with a scheme
// ("name://"), otherwise as it is; nothing is percent-encoded, so "?", "=" and "&"
// reach the server as typed. Blanks around it are dropped; an empty address gives "".
QString BrowseAddress(const QString& address);

// Double click on List3 and "Browse Link": the selected result's URL, ready for the Web
// tab's browser; "" when no row is selected or its URL is empty. The window then selects
// the "Web" tab, shows WebBrowser1, hides List3, lstErr and lblErr and navigates.
QString ResultBrowseAddress(const ListItems& List3);

// Start of a label edit on lstErr: the selected error row's URL for the Web tab, as above.
QString ErrorBrowseAddress(const ListItems& lstErr);

// Double click on lstErr: the address handed to the system's URL handler. Only http and
// https addresses with a host are handed on; anything else gives "" and nothing opens.
QString ExternalAddress(const QString& address);
QString ErrorExternalAddress(const ListItems& lstErr);

// "Copy Site Field" and "Copy URL Field": the clipboard is emptied, then this text is put
// on it; "" (the clipboard stays empty) when no row is selected.
enum class CopyField { Site, Url };
QString CopyFieldText(const ListItems& List3, CopyField field);

// "Mark as Found": Status "Direct Link", blue, icon 2. "Mark as None Found": Status
// "None Found", red, icon 1. "No." stays. True when the Status or the icon changed, which
// is a change of the project: the window then clears bSaved.
enum class ResultMark { Found, NoneFound };
bool MarkResult(ListItems& List3, int row, ResultMark mark);
bool MarkSelectedResult(ListItems& List3, ResultMark mark);
