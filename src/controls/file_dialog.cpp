#include "controls/file_dialog.h"
#include "app/test_hooks.h"

#include <QFileDialog>
#include <QRegularExpression>

#include <functional>

#include "controls/window_services.h"

static std::function<QString(const FileDialogRequest&)>& Handler()
{
    static std::function<QString(const FileDialogRequest&)> handler;
    return handler;
}

// A test seam, declared in app/test_hooks.h.
void SetFileDialogHandlerForTests(std::function<QString(const FileDialogRequest&)> handler)
{
    Handler() = std::move(handler);
}

QStringList FileDialogNameFilters(const QString& filter)
{
    // The dialog shows each entry without its final "(patterns)". An entry whose
    // label already lists its patterns keeps it; any other gets them once more, so
    // that it shows as written.
    static const QRegularExpression entry(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    QStringList filters;
    for (const QString& e : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = entry.match(e);
        if (!m.hasMatch() || m.captured(1).trimmed().endsWith(QLatin1Char(')')))
            filters << e;
        else
            filters << e.trimmed() + QStringLiteral(" (") + m.captured(2) + QLatin1Char(')');
    }
    return filters;
}

QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    auto* dialog = new QFileDialog(DialogOwner(parent), request.title);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The program asks its own overwrite question where it needs one.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    if (!request.filter.isEmpty())
        dialog->setNameFilters(FileDialogNameFilters(request.filter));
    if (!request.folder.isEmpty())
        dialog->setDirectory(request.folder);
    if (!request.fileName.isEmpty())
        dialog->selectFile(request.fileName);
    PrepareDialogWindow(dialog);
    return dialog;
}

QString ShowFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    if (Handler())
        return Handler()(request);
    QFileDialog* dialog = MakeFileDialog(parent, request);
    QString chosen;
    if (dialog->exec() == QDialog::Accepted)
        chosen = dialog->selectedFiles().value(0);
    delete dialog;
    return chosen;
}
