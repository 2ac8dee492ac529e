#pragma once
// A window's controls as a table: one row per control, in the order the window
// makes them. That order is also the tab order and the order in which the label
// copy of the skin walks them (see CopyLabelsToSkin).

#include <QGroupBox>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <span>

namespace ControlTable {
enum Kind { Button, TextBox, Label, SkinLabelKind, Frame, CheckBox, ComboBox, ListViewKind, ListBox, TabStrip,
            Browser, MultiLine, OptionButton, StatusBar };
enum Flag {
    Hidden = 1,
    Disabled = 2,
    SansSerif = 4,     // the main window gives it the design's MS Sans Serif stand-in
    MiddleAligned = 8, // a label whose caption stands in the middle of its height
};
} // namespace ControlTable

// One control: name, kind, container (the name of a control made before it;
// empty: the window's client area), caption, tool tip, design geometry in twips
// (left, top, width, height), flags (ControlTable::Flag), list entries ("|"
// apart). A tab strip's caption holds its tabs, "|" apart. Element n of a control
// array is named "<array>_<n>".
struct ControlSpec {
    const char* name;
    ControlTable::Kind kind;
    const char* parent;
    const char* caption;
    const char* tip;
    int left, top, width, height;
    int flags;
    const char* items;
};

// A frame as the design's frames look: its top line runs through the middle of
// its caption, so the controls placed below the caption clear it, and the caption
// stands a little in from the left line.
class CaptionFrame : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
    // Where the caption is drawn, and the height of the top line.
    QRect CaptionRect() const;
    int TopLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kCaptionIndent = 8;
};

struct ControlTableHooks {
    // Makes the control of a row the window draws its own way; null: the kind's
    // usual control is made.
    std::function<QWidget*(const ControlSpec&, QWidget* parent)> make;
    // Runs on each new control once it has its name and tool tip, before it is
    // placed and shown.
    std::function<void(const ControlSpec&, QWidget*)> adjust;
};

// Makes the table's controls in order, each in its container, named, placed by
// its twips and shown or hidden, and returns them by name. A frame is a
// CaptionFrame. A tab strip's widget
// is only its row of tabs, 375 twips high: the area below it belongs to the
// controls of the tabs.
QHash<QString, QWidget*> MakeControls(std::span<const ControlSpec> table, QWidget* client,
                                      const ControlTableHooks& hooks = {});

// The table's row of that name; asserts that there is one.
const ControlSpec& TableRow(std::span<const ControlSpec> table, const char* name);

// The control of that name and type; asserts that there is one.
template <typename T>
T* TableControl(const QHash<QString, QWidget*>& controls, const char* name)
{
    T* w = qobject_cast<T*>(controls.value(QLatin1String(name)));
    Q_ASSERT_X(w, "TableControl", name);
    return w;
}
// The same, into a window's member.
template <typename T>
void TableControl(const QHash<QString, QWidget*>& controls, const char* name, T*& member)
{
    member = TableControl<T>(controls, name);
}
