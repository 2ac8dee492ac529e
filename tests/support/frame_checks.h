#pragma once
// What a window's containers show, as a user would judge it: no control drawn over
// another, no caption cut by its own box, no frame line through a caption or a
// control, frame captions on their frame's top line, and one font for all.

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>

#include <QtMath>

#include <algorithm>
#include <functional>

#include "controls/control_table.h"
#include "controls/skin.h"

// Where a caption wrapped into `box` draws: its lines, less the row of leading that
// a line height rounded up leaves below the last line's descenders.
inline QRect WrappedText(const QFont& font, const QRect& box, int alignment, const QString& text)
{
    const QFontMetrics fm(font);
    const int leading = qCeil(QFontMetricsF(font).height()) - fm.ascent() - fm.descent();
    return fm.boundingRect(box, alignment | Qt::TextWordWrap, text).adjusted(0, 0, 0, -std::max(0, leading));
}

// Where a control draws: a label's caption (each run of words that a gap of blanks
// separates, laid out by the label's own font), a check box's square and caption,
// an option button's circle and its caption wrapped below its top, any other
// control's whole area; in its container's coordinates.
inline QList<QRect> DrawnAreas(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QFontMetrics fm(label->font());
        const QRect inside = label->contentsRect().translated(label->pos());
        if (label->wordWrap())
            return {WrappedText(label->font(), inside, int(label->alignment()), label->text())};
        QList<QRect> parts;
        const QString text = label->text();
        const int top = label->alignment() & Qt::AlignTop ? inside.top()
                                                          : inside.top() + (inside.height() - fm.height()) / 2;
        static const QRegularExpression words(QStringLiteral("\\S+( \\S+)*"));
        for (auto it = words.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int x = inside.left() + fm.horizontalAdvance(text.left(m.capturedStart()));
            parts << QRect(x, top, fm.horizontalAdvance(m.captured()), fm.height());
        }
        return parts;
    }
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        QRect drawn = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        if (!box->text().isEmpty()) {
            const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            const int height = box->fontMetrics().height();
            drawn |= QRect(contents.left(), contents.top() + (contents.height() - height) / 2,
                           box->fontMetrics().horizontalAdvance(box->text()), height);
        }
        return {drawn.translated(box->pos())};
    }
    if (auto* option = qobject_cast<QRadioButton*>(w)) {
        const QStyle* style = option->style();
        const int circle = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option);
        const int indent = circle + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option) + 2;
        const QFontMetrics fm(option->font());
        const QRect text = WrappedText(option->font(), option->rect().adjusted(indent, 0, 0, 0),
                                       Qt::AlignLeft | Qt::AlignTop, option->text());
        return {(QRect(0, 0, circle, fm.height()) | text).translated(option->pos())};
    }
    return {w->geometry()};
}

// Faults of what a container shows: controls (its visible direct children but the
// skin copies, which draw their labels, and those `skip` names) drawn over each
// other, label and option captions cut by their own boxes; for a frame also its
// lines or caption drawn under a control, and a caption off the frame's top line.
inline QStringList ContainerFaults(QWidget* container, const std::function<bool(const QWidget*)>& skip = {})
{
    QStringList faults;
    QList<QWidget*> shown;
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* copy = qobject_cast<SkinLabel*>(w);
        if (w->isHidden() || (copy && copy->Source()) || (skip && skip(w)))
            continue;
        shown << w;
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            for (const QRect& a : DrawnAreas(shown[i]))
                for (const QRect& b : DrawnAreas(shown[j]))
                    if (a.intersects(b))
                        faults << QStringLiteral("%1 / %2").arg(shown[i]->objectName(), shown[j]->objectName());
    // A caption's last line may lose the room below its letters, not the letters.
    for (QWidget* w : shown) {
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QRadioButton*>(w))
            continue;
        const QRect box = w->geometry();
        for (const QRect& r : DrawnAreas(w))
            if (r.right() > box.right() || r.bottom() - w->fontMetrics().descent() > box.bottom())
                faults << QStringLiteral("%1 clipped").arg(w->objectName());
    }

    auto* frame = qobject_cast<QGroupBox*>(container);
    if (!frame)
        return faults;
    // What the frame paints itself, its controls left out: any of it under a
    // caption, or inside a box's border, is a line or a caption drawn through it.
    QImage own(frame->size(), QImage::Format_ARGB32_Premultiplied);
    own.fill(Qt::transparent);
    frame->render(&own, QPoint(), QRegion(), QWidget::RenderFlags());
    for (QWidget* w : shown) {
        bool under = false;
        for (QRect area : DrawnAreas(w)) {
            if (area == w->geometry())
                area.adjust(1, 1, -1, -1); // a box's border may lie on the frame's line
            const QRect r = area.intersected(own.rect());
            for (int y = r.top(); y <= r.bottom() && !under; ++y)
                for (int x = r.left(); x <= r.right() && !under; ++x)
                    under = qAlpha(own.pixel(x, y)) != 0;
        }
        if (under)
            faults << QStringLiteral("%1 drawn under %2").arg(frame->objectName(), w->objectName());
    }
    // The caption stands on the top line, inside the frame's left line, and is
    // drawn: what the frame paints there is more than a line.
    auto* framed = qobject_cast<CaptionFrame*>(frame);
    if (!framed)
        faults << QStringLiteral("%1 is no frame of the design's look").arg(frame->objectName());
    else if (!frame->title().isEmpty()) {
        const QRect caption = framed->CaptionRect();
        int inked = 0;
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x)
                inked += qAlpha(own.pixel(x, y)) != 0;
        if (framed->TopLine() < caption.top() || framed->TopLine() > caption.bottom() || caption.left() <= 0
            || inked <= caption.width())
            faults << QStringLiteral("%1's caption off its line").arg(frame->objectName());
    }
    faults.removeDuplicates();
    return faults;
}

// Visible controls of the window whose font is not the window's own size (or family).
inline QStringList FontsOtherThanWindows(QWidget* window)
{
    const QFontInfo own(window->font());
    QStringList odd;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const QFontInfo font(w->font());
        if (font.pixelSize() != own.pixelSize() || font.family() != own.family())
            odd << QStringLiteral("%1 in %2 (%3 px)")
                       .arg(w->objectName().isEmpty() ? QLatin1String(w->metaObject()->className()) : w->objectName(),
                            w->parentWidget()->objectName())
                       .arg(font.pixelSize());
    }
    return odd;
}
