/*
 * Converts between twips and pixels by the logical DPI of a widget's screen, places controls and
 * centres windows with the help of that screen, and makes the fonts. The screen is looked up on
 * each call, so a result holds only for the screen the widget was on.
 */
#include "controls/twips.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
constexpr double kTwipsPerInch = 1440.0;
}

// At 96 dpi a pixel is 15 twips: 1000 twips give 66.67, rounded to 67.
int TwipsToPixels(double twips, double dpi) { return qRound(twips * dpi / kTwipsPerInch); }

double PixelsToTwips(int pixels, double dpi) { return pixels * kTwipsPerInch / dpi; }

QScreen* WidgetScreen(const QWidget* widget)
{
    return widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
}

double ScreenDpi(const QWidget* widget)
{
    const QScreen* s = WidgetScreen(widget);
    return s ? s->logicalDotsPerInchX() : 96.0;
}

void CentreOnScreen(QWidget* window)
{
    if (const QScreen* s = WidgetScreen(window))
        window->move(s->availableGeometry().center() - window->rect().center());
}

int Px(const QWidget* widget, double twips) { return TwipsToPixels(twips, ScreenDpi(widget)); }

double Tw(const QWidget* widget, int pixels) { return PixelsToTwips(pixels, ScreenDpi(widget)); }

void PlaceTwips(QWidget* control, double left, double top, double width, double height)
{
    const double dpi = ScreenDpi(control->window());
    control->setGeometry(TwipsToPixels(left, dpi), TwipsToPixels(top, dpi), TwipsToPixels(width, dpi),
                         TwipsToPixels(height, dpi));
}

QFont DesignFont(double points, bool bold, bool sansSerif)
{
    QFont font(sansSerif ? QStringLiteral("Liberation Sans") : QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont GapFont(QFont font)
{
    // QFontInfo gives pixels even for a font set in points. At 20 pixels the extra spacing is
    // 0.034 * 20 = 0.68 pixels.
    const double pixels = QFontInfo(font).pixelSize();
    font.setLetterSpacing(QFont::AbsoluteSpacing, pixels * (0.352 - 0.318));
    return font;
}
