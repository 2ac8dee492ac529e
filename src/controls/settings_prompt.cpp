#include "controls/settings_prompt.h"

#include "controls/msg_box.h"
#include "base/settings_store.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// The store's answers are the box's own button numbers.
static_assert(int(PermissionAbort) == int(MsgResultAbort));
static_assert(int(PermissionRetry) == int(MsgResultRetry));
static_assert(int(PermissionIgnore) == int(MsgResultIgnore));

int AskPermissionDenied(QWidget* parent, const QString& text)
{
    const int answer = MsgBox(parent, text, MsgAbortRetryIgnore, QString::fromLatin1(PermissionDeniedTitle), MsgNoIcon);
    switch (answer) {
    case MsgResultRetry:
        return PermissionRetry;
    case MsgResultIgnore:
        return PermissionIgnore;
    default:
        // Abort, or the box closed without a button: the value stays unsaved.
        return PermissionAbort;
    }
}

void InstallPermissionDeniedPrompt(QWidget* parent)
{
    // The store may outlive the window; a box without a parent is still a box.
    const QPointer<QWidget> owner(parent);
    SetPermissionDeniedHandler([owner](const QString& text) { return AskPermissionDenied(owner.data(), text); });
}
