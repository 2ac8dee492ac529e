#include "controls/control_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>

#include "controls/list_view.h"
#include "controls/skin.h"
#include "controls/twips.h"
#include "controls/web_browser.h"

using namespace ControlTable;

namespace {

QWidget* MakeControl(const ControlSpec& spec, QWidget* parent)
{
    const QString caption = QString::fromUtf8(spec.caption);
    switch (spec.kind) {
    case Button: {
        auto* b = new QPushButton(caption, parent);
        b->setAutoDefault(false);
        return b;
    }
    case TextBox:
        return new QLineEdit(caption, parent);
    case Label: {
        auto* l = new QLabel(caption, parent);
        if (!(spec.flags & MiddleAligned)) {
            l->setWordWrap(spec.height > 300);
            // A label's caption starts at its top, as the design's labels draw it.
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        return l;
    }
    case SkinLabelKind:
        return new SkinLabel(caption, parent);
    case Frame:
        return new QGroupBox(caption, parent);
    case CheckBox:
        return new QCheckBox(caption, parent);
    case OptionButton:
        return new QRadioButton(caption, parent);
    case ComboBox: {
        auto* c = new QComboBox(parent);
        if (spec.items)
            c->addItems(QString::fromUtf8(spec.items).split(QLatin1Char('|')));
        c->setCurrentIndex(-1);
        if (!caption.isEmpty()) {
            c->setEditable(true);
            c->setEditText(caption);
        }
        return c;
    }
    case ListViewKind:
    case ListBox: {
        auto* v = new ListView(parent);
        v->setListBoxStyle(spec.kind == ListBox);
        return v;
    }
    case TabStrip: {
        auto* t = new QTabBar(parent);
        for (const QString& tab : caption.split(QLatin1Char('|')))
            t->addTab(tab);
        t->setExpanding(false);
        t->setDrawBase(true);
        return t;
    }
    case Browser:
        return new WebBrowser(parent);
    case MultiLine: {
        auto* e = new QPlainTextEdit(parent);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return e;
    }
    case StatusBar: {
        auto* s = new QStatusBar(parent);
        s->setSizeGripEnabled(false);
        return s;
    }
    }
    return nullptr;
}

} // namespace

QHash<QString, QWidget*> MakeControls(std::span<const ControlSpec> table, QWidget* client,
                                      const ControlTableHooks& hooks)
{
    QHash<QString, QWidget*> controls;
    for (const ControlSpec& spec : table) {
        QWidget* parent = *spec.parent ? controls.value(QLatin1String(spec.parent)) : client;
        Q_ASSERT_X(parent, "MakeControls", spec.name);
        QWidget* w = hooks.make ? hooks.make(spec, parent) : nullptr;
        if (!w)
            w = MakeControl(spec, parent);
        w->setObjectName(QLatin1String(spec.name));
        if (spec.tip)
            w->setToolTip(QString::fromUtf8(spec.tip));
        if (hooks.adjust)
            hooks.adjust(spec, w);
        if (spec.flags & Disabled)
            w->setEnabled(false);
        PlaceTwips(w, spec.left, spec.top, spec.width, spec.kind == TabStrip ? 375 : spec.height);
        w->setVisible(!(spec.flags & Hidden));
        controls.insert(QLatin1String(spec.name), w);
    }
    return controls;
}

const ControlSpec& TableRow(std::span<const ControlSpec> table, const char* name)
{
    for (const ControlSpec& spec : table)
        if (qstrcmp(spec.name, name) == 0)
            return spec;
    Q_ASSERT_X(false, "TableRow", name);
    return table.front();
}
