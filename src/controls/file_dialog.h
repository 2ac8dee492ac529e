#pragma once
// The open and save dialogs of the windows, with a hook so that tests can answer
// them without a modal loop (SetFileDialogHandlerForTests, app/test_hooks.h).

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

struct FileDialogRequest {
    bool save = false;
    QString title;
    QString folder;   // initial folder; empty: the dialog's own choice
    QString fileName; // proposed name
    QString filter;   // Qt filter text, entries separated by ";;"
};

// The dialog for the request, not yet shown: over the window the user works in,
// its filter entries labelled as the request writes them. The caller owns it.
QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogRequest& request);
// The name filters MakeFileDialog gives the dialog for a request's filter text.
QStringList FileDialogNameFilters(const QString& filter);

// Returns the chosen path, or an empty text when the user cancelled.
QString ShowFileDialog(QWidget* parent, const FileDialogRequest& request);
