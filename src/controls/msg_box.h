#pragma once
// The one message box every window uses, with a hook so that tests can answer
// it without a modal loop (SetMsgBoxHandlerForTests, app/test_hooks.h).

#include <QString>

class QWidget;

// Which buttons the box offers.
enum MsgBoxButtons {
    MsgOk = 0,
    MsgOkCancel = 1,
    MsgAbortRetryIgnore = 2,
    MsgYesNoCancel = 3,
    MsgYesNo = 4,
};

// The button the user chose.
enum MsgBoxResult {
    MsgResultOk = 1,
    MsgResultCancel = 2,
    MsgResultAbort = 3,
    MsgResultRetry = 4,
    MsgResultIgnore = 5,
    MsgResultYes = 6,
    MsgResultNo = 7,
};

// The symbol beside the text; none unless asked for.
enum MsgBoxIcon {
    MsgNoIcon = 0,
    MsgCritical = 16,
    MsgQuestion = 32,
    MsgExclamation = 48,
    MsgInformation = 64,
};

// Shows a modal box with the text as plain text and returns a MsgBoxResult.
// An empty title means the application's name. The first button is the
// default one.
int MsgBox(QWidget* parent, const QString& text, MsgBoxButtons buttons = MsgOk,
           const QString& title = {}, MsgBoxIcon icon = MsgNoIcon);
