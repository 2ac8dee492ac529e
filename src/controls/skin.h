#pragma once
// The skin layer: a skin (four colours read from a skin file), the label that
// draws in the skin's style, the arrays of those labels that a window's plain
// labels are copied into, and the helper that skins the message boxes.
//
// Colour 1 colours buttons and colour 3 picture boxes (SetSkinColors); the skin
// itself gives a window colour 2 as background and colour 4 as text.

#include <QColor>
#include <QLabel>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QWidget;

// The skin: four colours, the built-in defaults until a skin file is read.
class Skin : public QObject {
    Q_OBJECT
public:
    explicit Skin(QObject* parent = nullptr);

    // Reads a skin file ([Colors] Color1 to Color4, [Skin] Name). A missing,
    // unreadable or broken file changes nothing: the skin keeps the colours it
    // had, returns false and ErrorString says why.
    bool LoadSkinFile(const QString& path);
    // skin/default.skin in the program folder.
    static QString DefaultSkinFile();
    // Built-in colour 1 to 4; the shipped default skin holds the same ones.
    static QColor DefaultColor(int number);

    // Skin colour 1 to 4, always opaque; an invalid colour for any other number.
    QColor Color(int number) const;
    QString Name() const { return m_name; }
    // The file the colours came from; empty while the defaults are in use.
    QString SkinFile() const { return m_file; }
    QString ErrorString() const { return m_error; }

    // Gives a window the skin's look: background and text colours for the
    // window and everything on it that does not bring its own (skin labels
    // included). Buttons and picture boxes are SetSkinColors' job.
    void ApplySkin(QWidget* window) const;

private:
    QColor m_colors[4];
    QString m_name;
    QString m_file;
    QString m_error;
};

// A box that shows a picture on its own background colour. Skinning gives it
// skin colour 3.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
};

// A label drawn in the skin's style, on whatever its container shows there.
// A skin label that follows a plain label (Follow) takes the label's place,
// font, caption and visibility and keeps them up to date. It covers the label:
// the label, still there and unchanged, no longer draws itself; the mouse
// passes through the copy to it, so the label's tool tip still shows.
class SkinLabel : public QLabel {
    Q_OBJECT
public:
    explicit SkinLabel(QWidget* parent = nullptr);
    explicit SkinLabel(const QString& text, QWidget* parent = nullptr);

    // Sets, in this order, the label's Top, Left, Height, Width, font, caption
    // and visibility, then follows the label. The copy goes when the label goes.
    void Follow(QLabel* label);
    QLabel* Source() const { return m_source; }
    // Takes the label's current state again. A label's text changes without
    // telling anyone; the copy picks it up whenever it is painted or shown, and
    // this is for code that reads the copy in between.
    void SyncWithSource();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CopyLook();
    QPointer<QLabel> m_source;
};

// For a label that lies beneath other controls of its container: it (through
// its skin label) draws nothing while any other visible control of the container
// covers part of its caption, rather than showing fragments of it or printing
// over a caption that is drawn there.
void DrawOnlyUncovered(QLabel* label);
// True when a visible control of the label's container, other than a label,
// covers part of the label's caption as it is drawn.
bool CaptionCovered(const QLabel* label);

// A control array of skin labels: element 0 is the hidden template that sits
// in the container whose labels the array serves; copies are loaded above it.
class SkinLabelArray {
public:
    // Makes the hidden template "<name>_0" in the container.
    SkinLabelArray(const QString& name, QWidget* container);
    // Adopts a template the window made itself (it is hidden here).
    SkinLabelArray(const QString& name, SkinLabel* templ);
    SkinLabelArray(const SkinLabelArray&) = delete;
    SkinLabelArray& operator=(const SkinLabelArray&) = delete;

    QString Name() const { return m_name; }
    SkinLabel* Template() const { return Item(0); }
    // The element at the index; null when none is loaded there.
    SkinLabel* Item(int index) const;
    SkinLabel* operator[](int index) const { return Item(index); }
    // Highest loaded index (0: only the template); -1 when even the template is gone.
    int UBound() const;
    // Loaded elements, the template included.
    int Count() const;
    // The template's container.
    QWidget* Container() const;

    // Loads a new element at UBound() + 1: hidden, in the template's container,
    // named "<name>_<index>". Null when the template is gone.
    SkinLabel* Load();
    // Unloads every element but the template, for a window that is shown again
    // without being made anew.
    void UnloadCopies();

private:
    QString m_name;
    QMap<int, QPointer<SkinLabel>> m_items;
};

// Which array a plain label is copied into.
enum class SkinLabelTarget {
    SameContainer, // the first array (in the order given) whose template shares the label's container; none: not copied
    FirstArray,    // always the first array, whatever the label's container
};

// Copies each plain label of the window (a QLabel itself, not a subclass such
// as a skin label or a picture box) into a new element of its target array,
// walking the window's controls in order. The labels stay as they are, beneath
// their copies. Returns how many labels were copied.
int CopyLabelsToSkin(QWidget* window, const std::vector<SkinLabelArray*>& arrays, SkinLabelTarget target);

// The windows are skinned; LoadBranding turns it on.
extern bool bUseSkin;

// Reads the branding values (ReadBranding) and turns skinning on. The start-up
// window's load runs it, and the browser window's load again; a second call
// sets the same values again.
void LoadBranding();

// The skin every window is skinned with: the start-up window's skin, kept from
// its load to the end of the program. Null: windows stay unskinned.
extern QPointer<Skin> objSkin;

// Colours the window's buttons and picture boxes from objSkin and gives the
// window the skin's look. Does nothing without a skin.
void ApplySkinToForm(QWidget* window);

// Buttons get colour 1 as background, picture boxes colour 3; every other
// control keeps its colours. Colours 2 and 4 are not used here.
void SetSkinColors(QWidget* window, const QColor& color1, const QColor& color2, const QColor& color3,
                   const QColor& color4);

// The program-wide helper: while it runs, every message box takes the skin's
// look when it appears, as the windows do.
class SkinHelper : public QObject {
    Q_OBJECT
public:
    explicit SkinHelper(QObject* parent = nullptr);
    ~SkinHelper() override;

    void SetSkin(Skin* skin);
    Skin* GetSkin() const { return m_skin; }
    void Start();
    void Stop();
    bool IsRunning() const { return m_running; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<Skin> m_skin;
    bool m_running = false;
};

// Created, given the skin and started by the start-up window's load; stopped
// just before the program ends.
extern QPointer<SkinHelper> objSkinHelper;
