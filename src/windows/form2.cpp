/*
 * Fills five text boxes from one row of a list that the caller owns and writes them back on OK.
 * Reload notes the row as a persistent index and cmdSave_Click writes through that same index, so
 * the entry read and the entry written stay the same while the dialog is open. Return or Enter in
 * a box with the event filter takes the same path as the button. Edited goes out before the dialog
 * closes, and only if a text differs.
 */
#include "windows/form2.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "base/branding.h"
#include "base/list_items.h"
#include "controls/skin.h"
#include "controls/window_services.h"

Form2::Form2(ListItems& items, int row, QWidget* parent) : QDialog(parent), list(items)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("Edit an entry"));
    setModal(false);
    // A dialog: no minimise or maximise buttons, and above the help window while
    // that stays on top.
    PrepareDialogWindow(this);

    struct Field {
        const char* name;
        const char* label;
        const char* tip;
        QLineEdit** edit;
    };
    // Holds the address of each member pointer, so the loop below can create a box and assign it
    // to its member in one step.
    const Field fields[] = {
        {"Text1", "Website URL:", "Enter the URL of the website/page you want to search for links.", &Text1},
        {"Text2", "Links expected:",
         "Optional - Enter the number of links you expect to be on this site.  Default is 1.", &Text2},
        {"Text3", "Link Page URL:",
         "Optional - Enter the URL you would to use for this site in your generated HTML pages.", &Text3},
        {"Text4", "Link Page Text:",
         "Optional - Enter the link text you would to use for this site in your generated HTML pages.", &Text4},
        {"Text5", "Description:",
         "Optional - Enter the link text you would to use for this site in your generated HTML pages.", &Text5},
    };
    auto* form = new QFormLayout;
    for (const Field& f : fields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(f.name));
        edit->setToolTip(tr(f.tip));
        edit->setMinimumWidth(260);
        auto* label = new QLabel(tr(f.label), this);
        label->setToolTip(tr(f.tip));
        form->addRow(label, edit);
        *f.edit = edit;
    }
    cmdSave = new QPushButton(tr("OK"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setToolTip(tr("Save this project to a file so that you can run it any time"));
    // Push buttons in a dialog are auto-default in Qt. With that off, Return does not click the
    // button, and saving by key goes through eventFilter.
    cmdSave->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(cmdSave, 0, Qt::AlignRight);

    connect(cmdSave, &QPushButton::clicked, this, &Form2::cmdSave_Click);
    for (QLineEdit* e : {Text1, Text2, Text3, Text4})
        e->installEventFilter(this);
    SkinLabel1 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel1"), this);
    // The boxes must exist before Reload fills them, and SkinLabel1 before Form_Load hands it on.
    Reload(row);
    Form_Load();
}

Form2::~Form2() = default;

void Form2::Form_Load()
{
    if (!bUseSkin)
        return;
    CopyLabelsToSkin(this, {SkinLabel1.get()}, SkinLabelTarget::FirstArray);
    ApplySkinToForm(this);
}

void Form2::Reload(int row)
{
    // List rows count from 1 and model rows from 0, so list row 3 is kept as index row 2.
    loaded = QPersistentModelIndex(list.index(row - 1, 0));
    Text1->setText(list.text(row));
    Text2->setText(list.subItem(row, 1));
    Text3->setText(list.subItem(row, 2));
    Text4->setText(list.subItem(row, 3));
    Text5->setText(list.subItem(row, 4));
}

void Form2::cmdSave_Click()
{
    // A row deleted while the dialog was open takes the edit with it.
    if (loaded.isValid()) {
        // The index may have moved since Reload, so the row is worked out afresh: index row 2
        // gives list row 3.
        const int row = loaded.row() + 1;
        // Read before the writes below, or the comparison would find the new texts on both sides.
        const QString before[] = {list.text(row), list.subItem(row, 1), list.subItem(row, 2),
                                  list.subItem(row, 3), list.subItem(row, 4)};
        const QString after[] = {Text1->text(), Text2->text(), Text3->text(), Text4->text(), Text5->text()};
        list.setText(row, after[0]);
        for (int column = 1; column < 5; ++column)
            list.setSubItem(row, column, after[column]);
        // OK on an unchanged row leaves the project as saved as it was.
        if (!std::equal(std::begin(before), std::end(before), std::begin(after)))
            emit Edited();
    }
    close();
}

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            cmdSave_Click();
            // Marks the key as handled, so the box does not process it after the save.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
