#include "windows/frm_export.h"

#include <QAtomicInt>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "maildb/mod_database.h"
#include "base/branding.h"
#include "controls/file_dialog.h"
#include "base/list_items.h"
#include "controls/msg_box.h"
#include "base/services.h"
#include "controls/skin.h"

namespace {
const QString CrLf = QStringLiteral("\r\n");
}

QString ExportDelimiter(int position, bool spaceBetween)
{
    switch (position) {
    case 1:
        return QStringLiteral("\t");
    case 2:
        return CrLf;
    default: // none chosen, typed text, or the semicolon item
        return spaceBetween ? QStringLiteral("; ") : QStringLiteral(";");
    }
}

QString ExportText(const QString& databasePath, const QString& delimiter, bool* complete)
{
    static QAtomicInt serial;
    const QString name = QStringLiteral("lt_export_%1").arg(serial.fetchAndAddRelaxed(1));
    QString text;
    bool readAll = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        // Read-only: a missing database is not created by an export.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (query.exec(QStringLiteral("SELECT email FROM emails"))) {
                while (query.next())
                    text += query.value(0).toString() + delimiter;
                // next() also answers false when a damaged file stops the reading.
                readAll = !query.lastError().isValid();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (complete)
        *complete = readAll;
    return text;
}

frmExport::frmExport(ListItems& list3, QWidget* parent, ScanStatistics* statistics)
    : QWidget(parent, Qt::Window), List3(list3), stats(statistics)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Export Emails"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(330, 175);

    Label1 = new QLabel(QStringLiteral("Output Type:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 12, 300, 18);

    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // Typed text never becomes an item: it only ever means "no item chosen".
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->addItems({QStringLiteral("Semi-Colon Delimited (;)"), QStringLiteral("Tab Delimited (^t)"),
                      QStringLiteral("Line Feed Delimited (one per line)")});
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QStringLiteral("Semi-Colon delimited (;)"));
    Combo1->setGeometry(12, 32, 306, 24);

    Check2 = new QCheckBox(QStringLiteral("Put a space between each entry"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(12, 64, 306, 20);

    Check1 = new QCheckBox(QStringLiteral("Delete all emails when finished"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(12, 88, 306, 20);

    Command1 = new QPushButton(QStringLiteral("Export"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    Command1->setGeometry(12, 120, 306, 40);
    connect(Command1, &QPushButton::clicked, this, &frmExport::Command1_Click);

    SkinLabel1 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel1"), this);
}

frmExport::~frmExport() = default;

void frmExport::Form_Load()
{
    if (bUseSkin) {
        CopyLabelsToSkin(this, {SkinLabel1.get()}, SkinLabelTarget::FirstArray);
        ApplySkinToForm(this);
    }
}

void frmExport::Command1_Click()
{
    FileDialogRequest request;
    request.save = true;
    request.folder = AppPath();
    request.fileName = QStringLiteral("export.txt");
    request.filter = QStringLiteral("Text Files (*.txt);;All Files (*)");
    const QString path = ShowFileDialog(this, request);
    // Cancelled: nothing read, written or deleted, and the dialog stays for another try.
    if (path.isEmpty())
        return;

    // What the box shows decides: text typed over a chosen item is no choice.
    int position = Combo1->currentIndex();
    if (position >= 0 && Combo1->currentText() != Combo1->itemText(position))
        position = -1;
    const QString delimiter = ExportDelimiter(position, Check2->isChecked());
    bool complete = false;
    const QString text = ExportText(EmailDatabasePath(), delimiter, &complete) + CrLf;

    // The old file is replaced only once the new one is complete.
    const bool written = ReplaceFileContents(path, text.toUtf8());

    // Addresses go only after all of them were read and are safely in the file, and
    // only on Yes.
    if (complete && written && Check1->isChecked()) {
        if (MsgBox(this, QStringLiteral("Are you sure you want to delete all emails?"), MsgYesNo) == MsgResultYes) {
            DeleteAllEmails(stats);
            List3.clear();
        }
    }
    close();
}
