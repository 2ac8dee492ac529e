#include "services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

static QString& AppPathOverride()
{
    static QString folder;
    return folder;
}

QString AppPath()
{
    if (!AppPathOverride().isEmpty())
        return AppPathOverride();
    return QCoreApplication::applicationDirPath();
}

void SetAppPathForTests(const QString& folder) { AppPathOverride() = folder; }

QString FileNameFromPath(const QString& path)
{
    const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

bool FileExists(const QString& path)
{
    const QString name = FileNameFromPath(path);
    if (name.isEmpty())
        return false;
    // The exact name is the common case (page saving asks for one name after
    // another); answer it without listing a folder that may hold thousands.
    const QFileInfo exact(path);
    if (exact.isFile() && !exact.isHidden())
        return true;
    QString folder = path.left(path.size() - name.size());
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    // Filters keep folders, hidden and system entries out, as a plain file listing would.
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CopyFileQuiet(const QString& source, const QString& destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Written beside the destination and renamed over it, so a failure leaves it whole.
    // Unbuffered: a write that fails (a full disk) must show at the write; a buffered
    // rest that fails to flush at commit would go unnoticed and the cut copy replace
    // the destination.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    for (;;) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty()) {
            // An empty read is the end, or an error; on error QSaveFile
            // discards the partial copy. Never loop on it.
            if (in.error() != QFileDevice::NoError)
                return false;
            break;
        }
        if (out.write(chunk) != chunk.size())
            return false;
    }
    return out.commit();
}
