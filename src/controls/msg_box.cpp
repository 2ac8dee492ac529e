/*
 * Shows a modal question and turns the button pressed into a MsgBoxResult number. One list of
 * choices per kind of box drives the whole path: it supplies the buttons to show, the default one,
 * and the table that maps the click back to a result. If a handler is installed, it answers
 * instead and no QMessageBox is built. The handler is the only state kept between calls.
 */
#include "controls/msg_box.h"
#include "app/test_hooks.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "controls/window_services.h"

#include <functional>

namespace {

using MsgBoxHandler = std::function<int(const QString& text, int buttons, const QString& title)>;

// An empty handler means that the real box is shown. The reference lets the setter below replace
// the stored function in place.
MsgBoxHandler& Handler()
{
    static MsgBoxHandler handler;
    return handler;
}

struct Choice {
    QMessageBox::StandardButton button;
    MsgBoxResult result;
};

// The buttons of each kind in the order they are offered; the first is the default.
QList<Choice> ChoicesFor(MsgBoxButtons buttons)
{
    switch (buttons) {
    case MsgOkCancel:
        return {{QMessageBox::Ok, MsgResultOk}, {QMessageBox::Cancel, MsgResultCancel}};
    case MsgAbortRetryIgnore:
        return {{QMessageBox::Abort, MsgResultAbort},
                {QMessageBox::Retry, MsgResultRetry},
                {QMessageBox::Ignore, MsgResultIgnore}};
    case MsgYesNoCancel:
        return {{QMessageBox::Yes, MsgResultYes},
                {QMessageBox::No, MsgResultNo},
                {QMessageBox::Cancel, MsgResultCancel}};
    case MsgYesNo:
        return {{QMessageBox::Yes, MsgResultYes}, {QMessageBox::No, MsgResultNo}};
    case MsgOk:
        break;
    }
    return {{QMessageBox::Ok, MsgResultOk}};
}

QMessageBox::Icon IconFor(MsgBoxIcon icon)
{
    switch (icon) {
    case MsgCritical: return QMessageBox::Critical;
    case MsgQuestion: return QMessageBox::Question;
    case MsgExclamation: return QMessageBox::Warning;
    case MsgInformation: return QMessageBox::Information;
    case MsgNoIcon: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int MsgBox(QWidget* parent, const QString& text, MsgBoxButtons buttons, const QString& title,
           MsgBoxIcon icon)
{
    // Worked out before the handler is asked, so a handler receives the same caption the box would
    // show.
    const QString caption = title.isEmpty() ? QCoreApplication::applicationName() : title;
    if (Handler())
        return Handler()(text, buttons, caption);

    const QList<Choice> choices = ChoicesFor(buttons);
    QMessageBox box(DialogOwner(parent));
    PrepareDialogWindow(&box);
    box.setWindowTitle(caption);
    // Messages quote addresses and page text; never let them turn into markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(IconFor(icon));
    QMessageBox::StandardButtons standard;
    for (const Choice& c : choices)
        standard |= c.button;
    box.setStandardButtons(standard);
    box.setDefaultButton(choices.first().button);
    box.exec();

    // If this matches no choice, the fallback order below decides: Yes/No/Cancel gives Cancel,
    // Yes/No gives No, and Abort/Retry/Ignore gives Abort.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const Choice& c : choices)
        if (c.button == clicked)
            return c.result;
    // Closed without a button: answer as Escape would, never with a button
    // the box did not offer.
    for (MsgBoxResult r : {MsgResultCancel, MsgResultNo, MsgResultAbort})
        for (const Choice& c : choices)
            if (c.result == r)
                return r;
    // Of the lists in ChoicesFor, only the lone Ok has none of those three results, so it answers
    // Ok.
    return choices.first().result;
}

// A test seam, declared in app/test_hooks.h.
void SetMsgBoxHandlerForTests(MsgBoxHandler handler) { Handler() = std::move(handler); }
