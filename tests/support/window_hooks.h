#pragma once
// Message boxes and file dialogs answered at once, without a window.

#include <QStringList>

#include "app/test_hooks.h"
#include "controls/msg_box.h"

// Every message box answers OK; its text is appended to `texts`, which must outlive
// the handler.
inline void CollectMessages(QStringList& texts)
{
    SetMsgBoxHandlerForTests([&texts](const QString& text, int, const QString&) {
        texts << text;
        return int(MsgResultOk);
    });
}

// Message boxes and file dialogs show themselves again.
inline void ClearWindowHooks()
{
    SetMsgBoxHandlerForTests({});
    SetFileDialogHandlerForTests({});
}
