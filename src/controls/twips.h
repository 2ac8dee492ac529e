#pragma once
// The windows' design is measured in twips, 1440 to the logical inch, and set in
// fonts a Debian desktop may not have. These turn the design into pixels on the
// screen a window is on and into the fonts that stand in for the design's.

class QFont;
class QScreen;
class QWidget;

// Pixels for a length in twips at `dpi` logical dots per inch, to the nearest
// pixel (a half rounds up).
int TwipsToPixels(double twips, double dpi);
// Twips for a length in pixels at `dpi`, not rounded.
double PixelsToTwips(int pixels, double dpi);

// The screen the widget is on, the primary screen while it is on none; null when
// there is no screen at all.
QScreen* WidgetScreen(const QWidget* widget);
// Logical dots per inch of the widget's screen, 96 when there is no screen at all.
double ScreenDpi(const QWidget* widget);
// Moves a window to the centre of its screen's available area.
void CentreOnScreen(QWidget* window);
// Twips to pixels and back on the widget's screen.
int Px(const QWidget* widget, double twips);
double Tw(const QWidget* widget, int pixels);
// Gives a control its position (in its container) and size in twips, measured
// on the screen of its window.
void PlaceTwips(QWidget* control, double left, double top, double width, double height);

// The windows' fonts: Verdana's metrics are closest to DejaVu Sans, MS Sans
// Serif's (`sansSerif`) to Liberation Sans or DejaVu Sans.
QFont DesignFont(double points, bool bold, bool sansSerif = false);
// A caption with a run of blanks leaves a gap for another control ("After
// seconds" around a box). Verdana's blank is 0.352 em wide, DejaVu Sans's only
// 0.318 em: spacing the letters by the difference keeps the gap as wide as the
// design drew it.
QFont GapFont(QFont font);
