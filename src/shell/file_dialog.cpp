/*
 * Shows the open or save dialog that a FileDialogRequest describes and returns the chosen path,
 * empty when the user cancels; a handler set for tests answers instead.
 */
#include "file_dialog.h"

#include <QFileDialog>

static std::function<QString(const FileDialogRequest&)>& Handler()
{
    static std::function<QString(const FileDialogRequest&)> handler;
    return handler;
}

void SetFileDialogHandlerForTests(std::function<QString(const FileDialogRequest&)> handler)
{
    Handler() = std::move(handler);
}

QString ShowFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    if (Handler())
        return Handler()(request);
    // Folder "C:/work" and name "a.txt" give "C:/work/a.txt"; without a folder the name stands
    // alone.
    QString start = request.folder;
    if (!request.fileName.isEmpty())
        start = start.isEmpty() ? request.fileName : start + QLatin1Char('/') + request.fileName;
    // The program asks its own overwrite question where it needs one.
    if (request.save)
        return QFileDialog::getSaveFileName(parent, request.title, start, request.filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    return QFileDialog::getOpenFileName(parent, request.title, start, request.filter);
}
