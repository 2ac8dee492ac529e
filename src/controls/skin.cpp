/*
 * Turns a skin file into four checked colours and puts them on windows in two steps: SetSkinColors
 * styles push buttons and picture boxes one by one, then Skin::ApplySkin sets the window's own
 * palette, which its children inherit. ApplySkinToForm does this on request with the shared
 * objSkin; SkinHelper does it for message boxes from an application-wide event filter. Separately,
 * CopyLabelsToSkin lays skin labels over plain ones, and Follow keeps each copy in step through
 * events and repaints. The shared objects are held by QPointer and read as null once deleted.
 */
#include "controls/skin.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include "base/branding.h"
#include "base/services.h"

bool bUseSkin = false;
QPointer<Skin> objSkin;
QPointer<SkinHelper> objSkinHelper;

void LoadBranding()
{
    ReadBranding();
    bUseSkin = true;
}

namespace {

// Marks a window that has the skin's look, so the helper leaves it alone.
const char* const kSkinnedProperty = "_lt_skinned";
// Marks a label that draws only while nothing covers its caption.
const char* const kUncoveredOnlyProperty = "_lt_uncovered_only";

// A skin file is a few lines; anything much bigger is not one.
const qint64 kMaxSkinFileSize = 64 * 1024;

// Index 0 holds colour 1, so lookups by colour number subtract one.
const QRgb kDefaultColors[4] = {
    qRgb(0x3A, 0x6E, 0xA5), // buttons
    qRgb(0xE9, 0xEE, 0xF3), // window background
    qRgb(0xFF, 0xFF, 0xFF), // picture boxes
    qRgb(0x1E, 0x2A, 0x36), // window text
};

// A value such as #80FF0000 parses with alpha 128; the colour keeps its red, green and blue and
// loses only the transparency.
QColor Opaque(QColor c)
{
    c.setAlpha(255);
    return c;
}

// Black or white, whichever reads better on the background.
QColor TextOn(const QColor& background)
{
    // The weights add up to 1000, so luma stays within 0 to 255. The default button colour (58,
    // 110, 165) gives 100722 / 1000 = 100, below 140, hence white text.
    const int luma = (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    return luma < 140 ? QColor(Qt::white) : QColor(Qt::black);
}

// The controls of a window in the order of its control collection: every
// widget below it, depth first in creation order, leaving out other windows
// parented to it (they are skinned on their own).
void CollectControls(QWidget* parent, QList<QWidget*>& out)
{
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        // A parent goes in before its children. A child window was skipped above together with
        // everything below it, since the recursion does not enter it.
        out.append(w);
        CollectControls(w, out);
    }
}

// Returns a snapshot, which CopyLabelsToSkin depends on: it adds children to the containers while
// it walks the list. A null window gives an empty list.
QList<QWidget*> WindowControls(QWidget* window)
{
    QList<QWidget*> out;
    if (window)
        CollectControls(window, out);
    return out;
}

// Compares the exact class, because qobject_cast would accept subclasses too and skin labels would
// be copied in their turn. A subclass declared without Q_OBJECT shares QLabel's meta object and
// counts as plain.
bool IsPlainLabel(const QWidget* w) { return w->metaObject() == &QLabel::staticMetaObject; }

} // namespace

// ---------------------------------------------------------------------------
// Skin

Skin::Skin(QObject* parent) : QObject(parent)
{
    for (int i = 0; i < 4; ++i)
        m_colors[i] = QColor(kDefaultColors[i]);
}

QColor Skin::DefaultColor(int number)
{
    if (number < 1 || number > 4)
        return {};
    return QColor(kDefaultColors[number - 1]);
}

QString Skin::DefaultSkinFile() { return AppPath() + QStringLiteral("/skin/default.skin"); }

QColor Skin::Color(int number) const
{
    if (number < 1 || number > 4)
        return {};
    return m_colors[number - 1];
}

// Checks the file, parses it into local variables and commits them to the members at the end. Each
// failure leaves through the fail lambda, which writes only m_error.
bool Skin::LoadSkinFile(const QString& path)
{
    auto fail = [this](const QString& why) {
        m_error = why;
        return false;
    };
    QFile file(path);
    if (!file.exists())
        return fail(QStringLiteral("The skin file %1 does not exist.").arg(path));
    if (file.size() > kMaxSkinFileSize)
        return fail(QStringLiteral("The skin file %1 is too large to be a skin.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The skin file %1 cannot be read: %2").arg(path, file.errorString()));
    // The explicit limit bounds the read whatever size the check above was told.
    const QByteArray bytes = file.read(kMaxSkinFileSize + 1);
    // Checked on the raw bytes, before decoding. Text saved as UTF-16 has zero bytes in its ASCII
    // characters and is refused here.
    if (bytes.contains('\0'))
        return fail(QStringLiteral("The skin file %1 is not text.").arg(path));

    // Read everything first; the skin changes only when the whole file is good,
    // so a broken file never leaves half a skin behind.
    QString name;
    QColor colors[4];
    QString section;
    auto notUnderstood = [&path](int index) {
        return QStringLiteral("Line %1 of the skin file %2 is not understood.").arg(QString::number(index + 1), path);
    };
    // Splitting at line feeds also serves files with CRLF endings: trimmed() takes off the
    // carriage return.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return fail(notUnderstood(n));
            // Section names and keys are compared in lower case, so [COLORS] and [Colors] are the
            // same section.
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Zero is refused along with -1: a line that starts with the equals sign has no key.
        if (eq <= 0)
            return fail(notUnderstood(n));
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (section == QLatin1String("skin") && key == QLatin1String("name")) {
            name = value;
        } else if (section == QLatin1String("colors") && key.size() == 6 && key.startsWith(QLatin1String("color"))
                   && key[5] >= QLatin1Char('1') && key[5] <= QLatin1Char('4')) {
            // QColor accepts colour names such as "red" as well as #RRGGBB, and is invalid for
            // text it cannot read.
            const QColor c(value);
            if (!c.isValid())
                return fail(QStringLiteral("%1 in the skin file %2 is not a colour: \"%3\".")
                                .arg(line.left(eq).trimmed(), path, value));
            // Color3 ends in '3', and '3' - '1' is index 2. A repeated key overwrites the earlier
            // value.
            colors[key[5].unicode() - '1'] = Opaque(c);
        }
        // Other keys belong to later skins; they are no error.
    }
    // A default-constructed QColor is invalid, so a slot that is still invalid was not set by the
    // file. The error names the lowest missing number.
    for (int i = 0; i < 4; ++i)
        if (!colors[i].isValid())
            return fail(QStringLiteral("The skin file %1 has no Color%2 in its [Colors] section.")
                            .arg(path, QString::number(i + 1)));

    for (int i = 0; i < 4; ++i)
        m_colors[i] = colors[i];
    // The name is optional: a good file without one clears the previous skin's name.
    m_name = name;
    m_file = path;
    m_error.clear();
    return true;
}

void Skin::ApplySkin(QWidget* window) const
{
    if (!window)
        return;
    // Starting from the current palette leaves the roles not set here as they were.
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, m_colors[1]);
    pal.setColor(QPalette::WindowText, m_colors[3]);
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    window->setProperty(kSkinnedProperty, true);
}

// ---------------------------------------------------------------------------
// Picture box and skin label

PictureBox::PictureBox(QWidget* parent) : QLabel(parent)
{
    // A child label shows its parent's background unless it is told to fill its own.
    setAutoFillBackground(true);
}

SkinLabel::SkinLabel(QWidget* parent) : QLabel(parent) {}

SkinLabel::SkinLabel(const QString& text, QWidget* parent) : SkinLabel(parent)
{
    setText(text);
}

// May be called again for another label: the old hooks go first, or the old label's end would
// still delete this copy. Null ends the following and leaves the text and look last taken.
void SkinLabel::Follow(QLabel* label)
{
    if (m_source) {
        m_source->removeEventFilter(this);
        disconnect(m_source, nullptr, this, nullptr);
    }
    m_source = label;
    setAttribute(Qt::WA_TransparentForMouseEvents, label != nullptr);
    if (!label)
        return;
    setGeometry(label->geometry());
    setFont(label->font());
    setText(label->text());
    // isHidden tells whether the label itself is hidden. isVisible would also be false while the
    // window is not yet shown, and the copies would start hidden.
    setVisible(!label->isHidden());
    CopyLook();
    // The mouse, and with it the tool tip, belongs to the label beneath.
    if (parentWidget() == label->parentWidget())
        raise();
    label->installEventFilter(this);
    // The signal comes from within the label's destruction, so the copy's own deletion is put off
    // to the event loop. The array's QPointer to the copy then turns null.
    connect(label, &QObject::destroyed, this, &QObject::deleteLater);
}

// Reads m_source without a check: callers must have made sure that it is set, as Follow and
// SyncWithSource do.
void SkinLabel::CopyLook()
{
    setToolTip(m_source->toolTip());
    setAlignment(m_source->alignment());
    setWordWrap(m_source->wordWrap());
    setTextFormat(m_source->textFormat());
    setIndent(m_source->indent());
    setMargin(m_source->margin());
}

void SkinLabel::SyncWithSource()
{
    if (!m_source)
        return;
    // Each comparison spares a needless update when the copy already agrees.
    if (geometry() != m_source->geometry())
        setGeometry(m_source->geometry());
    if (font() != m_source->font())
        setFont(m_source->font());
    if (text() != m_source->text())
        setText(m_source->text());
    CopyLook();
    setVisible(!m_source->isHidden());
}

bool SkinLabel::eventFilter(QObject* watched, QEvent* event)
{
    // A label being destroyed still sends events from its QWidget part, when
    // it is no longer a QLabel: nothing of it may be read then.
    if (!qobject_cast<QLabel*>(watched))
        return QLabel::eventFilter(watched, event);
    if (watched == m_source) {
        switch (event->type()) {
        case QEvent::Paint:
            // Covered: the copy draws in the label's place, on whatever the
            // container shows there, so the label itself draws nothing.
            if (parentWidget() == m_source->parentWidget())
                return true;
            // A copy in another container does not lie over the label, so the label goes on
            // painting itself.
            break;
        case QEvent::Move:
        case QEvent::Resize:
            setGeometry(m_source->geometry());
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            // These events follow the label's own show and hide, even while the window is not on
            // screen, so the full state is taken here.
            SyncWithSource();
            break;
        case QEvent::FontChange:
            setFont(m_source->font());
            break;
        case QEvent::ToolTipChange:
            setToolTip(m_source->toolTip());
            break;
        default:
            break;
        }
    }
    // Apart from the swallowed Paint, the label's events pass on, so it still handles its own
    // moves, font changes and mouse input.
    return QLabel::eventFilter(watched, event);
}

void DrawOnlyUncovered(QLabel* label)
{
    if (label)
        label->setProperty(kUncoveredOnlyProperty, true);
}

bool CaptionCovered(const QLabel* label)
{
    const QWidget* container = label ? label->parentWidget() : nullptr;
    if (!container)
        return false;
    int flags = int(label->alignment());
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    // The text's rectangle is in the label's coordinates and the siblings' geometry in the
    // container's, hence the shift by pos(). A caption of 80 by 13 pixels at the corner of a label
    // at (100, 40) covers x 100 to 179, so a box at (170, 45) touches it.
    const QRect caption = label->fontMetrics()
                              .boundingRect(label->contentsRect(), flags, label->text())
                              .translated(label->pos());
    for (const QObject* child : container->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // Leaving labels out matters for the skin label too: it lies right over its source and
        // would otherwise count as covering it.
        if (w && w != label && !w->isWindow() && !qobject_cast<const QLabel*>(w) && !w->isHidden()
            && w->geometry().intersects(caption))
            return true;
    }
    return false;
}

void SkinLabel::paintEvent(QPaintEvent* event)
{
    // A copy answers for its source: DrawOnlyUncovered marks the plain label, so the property and
    // the caption are read from there.
    const QLabel* drawn = m_source ? m_source.data() : this;
    if (drawn->property(kUncoveredOnlyProperty).toBool() && CaptionCovered(drawn))
        return;
    // The copy covers its label, so a change of the label's text repaints the
    // copy too: the place to pick the new text up.
    if (m_source && text() != m_source->text())
        setText(m_source->text());
    QLabel::paintEvent(event);
}

// ---------------------------------------------------------------------------
// Skin label arrays and the label copy

SkinLabelArray::SkinLabelArray(const QString& name, QWidget* container) : m_name(name)
{
    // The container owns the template as its Qt parent; the map only watches it.
    auto* templ = new SkinLabel(container);
    templ->setObjectName(name + QStringLiteral("_0"));
    templ->hide();
    m_items.insert(0, templ);
}

SkinLabelArray::SkinLabelArray(const QString& name, SkinLabel* templ) : m_name(name)
{
    if (templ)
        templ->hide();
    m_items.insert(0, templ);
}

// A missing key yields a null QPointer, so an index that was not loaded and one whose label was
// deleted look alike.
SkinLabel* SkinLabelArray::Item(int index) const { return m_items.value(index).data(); }

// Walks down from the highest key past entries whose label is gone. With elements 0, 1 and 2 and
// label 2 deleted, the answer is 1.
int SkinLabelArray::UBound() const
{
    for (auto it = m_items.cend(); it != m_items.cbegin();) {
        --it;
        if (it.value())
            return it.key();
    }
    return -1;
}

// Gaps make this smaller than UBound() + 1: with label 1 of 0 to 2 deleted, it gives 2 while
// UBound() stays 2.
int SkinLabelArray::Count() const
{
    int n = 0;
    for (const auto& item : m_items)
        if (item)
            ++n;
    return n;
}

QWidget* SkinLabelArray::Container() const
{
    SkinLabel* templ = Template();
    return templ ? templ->parentWidget() : nullptr;
}

SkinLabel* SkinLabelArray::Load()
{
    QWidget* container = Container();
    if (!container)
        return nullptr;
    const int index = UBound() + 1;
    auto* label = new SkinLabel(container);
    label->setObjectName(m_name + QLatin1Char('_') + QString::number(index));
    label->hide();
    // The index may still hold a dead entry above UBound(); insert replaces it.
    m_items.insert(index, label);
    return label;
}

void SkinLabelArray::UnloadCopies()
{
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it.key() == 0) {
            ++it;
            continue;
        }
        // Deleting null does nothing, so copies that went with their source labels are fine here.
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        delete it.value().data();
        it = m_items.erase(it);
    }
}

// A second call for the same window adds another set of copies unless UnloadCopies has run in
// between.
int CopyLabelsToSkin(QWidget* window, const std::vector<SkinLabelArray*>& arrays, SkinLabelTarget target)
{
    int copied = 0;
    for (QWidget* w : WindowControls(window)) {
        if (!IsPlainLabel(w))
            continue;
        auto* label = static_cast<QLabel*>(w);
        SkinLabelArray* into = nullptr;
        if (target == SkinLabelTarget::FirstArray) {
            if (!arrays.empty())
                into = arrays.front();
        } else {
            for (SkinLabelArray* a : arrays) {
                // Null arrays and arrays whose template is gone are passed over.
                if (a && a->Container() && a->Container() == label->parentWidget()) {
                    into = a;
                    break;
                }
            }
        }
        if (!into)
            continue;
        // Load returns null when the template is gone; such a label is not counted.
        if (SkinLabel* copy = into->Load()) {
            copy->Follow(label);
            ++copied;
        }
    }
    return copied;
}

// ---------------------------------------------------------------------------
// Skinning a window

void SetSkinColors(QWidget* window, const QColor& color1, const QColor& /*color2*/, const QColor& color3,
                   const QColor& /*color4*/)
{
    const QColor text = TextOn(color1);
    const QColor border = color1.darker(140);
    // The text colour at alpha 110 of 255, about 43 percent, for disabled buttons.
    const QString dimmed = QStringLiteral("rgba(%1, %2, %3, 110)")
                               .arg(QString::number(text.red()), QString::number(text.green()),
                                    QString::number(text.blue()));
    // The palette serves code and styles that ask for the colours; the style
    // sheet makes them show whatever the platform's style would draw.
    const QString buttonSheet =
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 3px; padding: 2px 1px; }"
                       " QPushButton:hover { background-color: %4; }"
                       " QPushButton:pressed { background-color: %5; }"
                       " QPushButton:focus { border-color: %2; }"
                       " QPushButton:disabled { color: %6; }")
            .arg(color1.name(), text.name(), border.name(), color1.lighter(112).name(), color1.darker(118).name(),
                 dimmed);
    // The selector is the class name as Qt's meta object gives it, so renaming PictureBox means
    // changing this text too.
    const QString pictureSheet = QStringLiteral("PictureBox { background-color: %1; }").arg(color3.name());

    for (QWidget* w : WindowControls(window)) {
        if (qobject_cast<QPushButton*>(w)) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Button, color1);
            pal.setColor(QPalette::ButtonText, text);
            w->setPalette(pal);
            // Replaces whatever style sheet the button had of its own.
            w->setStyleSheet(buttonSheet);
        } else if (qobject_cast<PictureBox*>(w)) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, color3);
            w->setPalette(pal);
            w->setAutoFillBackground(true);
            w->setStyleSheet(pictureSheet);
        }
    }
}

void ApplySkinToForm(QWidget* window)
{
    Skin* skin = objSkin.data();
    if (!skin || !window)
        return;
    const QColor c1 = skin->Color(1), c2 = skin->Color(2), c3 = skin->Color(3), c4 = skin->Color(4);
    SetSkinColors(window, c1, c2, c3, c4);
    skin->ApplySkin(window);
}

// ---------------------------------------------------------------------------
// Helper

SkinHelper::SkinHelper(QObject* parent) : QObject(parent) {}

SkinHelper::~SkinHelper() { Stop(); }

// May be called while the helper runs. With a null or deleted skin, message boxes pass through
// unchanged.
void SkinHelper::SetSkin(Skin* skin) { m_skin = skin; }

void SkinHelper::Start()
{
    // Without an application object m_running stays false, so a later call can still start the
    // helper.
    if (m_running || !qApp)
        return;
    qApp->installEventFilter(this);
    m_running = true;
}

void SkinHelper::Stop()
{
    if (!m_running)
        return;
    // The destructor also comes through here, possibly after the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
    m_running = false;
}

bool SkinHelper::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees events of objects all over the program, so the cheap type test comes before
    // the cast.
    if (event->type() == QEvent::Show && m_skin) {
        auto* box = qobject_cast<QMessageBox*>(watched);
        // A box already marked keeps the look it has when shown again, even if the skin has
        // changed since.
        if (box && !box->property(kSkinnedProperty).toBool()) {
            SetSkinColors(box, m_skin->Color(1), m_skin->Color(2), m_skin->Color(3), m_skin->Color(4));
            m_skin->ApplySkin(box);
        }
    }
    return QObject::eventFilter(watched, event);
}
