/*
 * Builds a window's widgets from a table of rows and paints the frames that hold some of them.
 * MakeControls walks the rows once, letting a hook or else MakeControl create each widget, and
 * records it by name so that later rows can use it as their container. A container's row must
 * therefore come before the rows inside it. The table's geometry and visibility are applied after
 * the adjust hook and so override it.
 */
#include "controls/control_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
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
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then
        // press one.
        b->setAutoDefault(false);
        return b;
    }
    case TextBox:
        return new QLineEdit(caption, parent);
    case Label: {
        auto* l = new QLabel(caption, parent);
        // A MiddleAligned label keeps QLabel's own alignment, which is left and vertically
        // centred, and does not wrap. Others wrap only when taller than 300 twips, which is 20
        // pixels at 96 dpi.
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
        return new CaptionFrame(caption, parent);
    case CheckBox:
        return new QCheckBox(caption, parent);
    case OptionButton:
        return new QRadioButton(caption, parent);
    case ComboBox: {
        auto* c = new QComboBox(parent);
        if (spec.items)
            c->addItems(QString::fromUtf8(spec.items).split(QLatin1Char('|')));
        // Adding entries to an empty combo box selects the first one; this clears that, so the box
        // starts without a choice.
        c->setCurrentIndex(-1);
        if (!caption.isEmpty()) {
            // A caption makes the box editable, since only an editable one can show text that is
            // not among its entries. setEditText needs the edit field that setEditable creates.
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
        // An empty parent name means the client area, but the pointer itself must not be null
        // because it is dereferenced.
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
        // The flag only ever disables, so a control that the adjust hook disabled stays that way
        // even without it.
        if (spec.flags & Disabled)
            w->setEnabled(false);
        PlaceTwips(w, spec.left, spec.top, spec.width, spec.kind == TabStrip ? 375 : spec.height);
        // Set explicitly both ways: a child made after its parent is shown would otherwise stay
        // hidden, and a Hidden one must not appear along with its parent.
        w->setVisible(!(spec.flags & Hidden));
        // With a repeated name the later widget replaces the earlier one in the map, though both
        // exist in the window.
        controls.insert(QLatin1String(spec.name), w);
    }
    return controls;
}

QRect CaptionFrame::CaptionRect() const
{
    const QFontMetrics fm(font());
    return QRect(kCaptionIndent, 0, fm.horizontalAdvance(title()), fm.height());
}

int CaptionFrame::TopLine() const { return QFontMetrics(font()).height() / 2; }

void CaptionFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect caption = CaptionRect();
    QRegion lines(rect());
    // Cuts the caption, plus 2 pixels on either side, out of the drawing area so the top line
    // breaks around it. Without a title the line runs through.
    if (!title().isEmpty())
        lines -= caption.adjusted(-2, 0, 2, 0);
    painter.setClipRegion(lines);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Mid));
    const int top = TopLine();
    // The half pixels centre the one-pixel line on the pixel grid, keeping it sharp under
    // antialiasing. With height 100 and top 8, it runs from 8.5 to 99.5, the middle of the last
    // pixel row.
    painter.drawRoundedRect(QRectF(0.5, top + 0.5, width() - 1, height() - top - 1), 2, 2);
    // The caption lies inside the area just cut out, so it would not appear with the clip still
    // on.
    painter.setClipping(false);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop, title());
}

const ControlSpec& TableRow(std::span<const ControlSpec> table, const char* name)
{
    // The first match wins. The result refers into the table's own storage, so it is valid only as
    // long as that is.
    for (const ControlSpec& spec : table)
        if (qstrcmp(spec.name, name) == 0)
            return spec;
    Q_ASSERT_X(false, "TableRow", name);
    return table.front();
}
