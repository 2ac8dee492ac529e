/*
 * Shows a start-up picture, loads the branding and skin, and after 75 timer ticks hands over to a
 * main window built by the caller's factory. Start runs Form_Load, which paints the picture and
 * starts Timer2; Timer2_Timer counts the ticks, calls the factory, shows the result and hides this
 * window. The hidden window must stay alive because it owns the skin that objSkin points to, until
 * Unload schedules its deletion.
 */
#include "windows/frm_splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "base/branding.h"
#include "controls/skin.h"
#include "windows/frm_website.h"
#include "controls/twips.h"

namespace {

// Client area in twips.
const int kWidthTwips = 7170;
const int kHeightTwips = 4770;

// The QPointer turns null by itself when the window is deleted, so Current needs no clean-up in
// the destructor. A second window would take the first one's place here.
QPointer<frmSplash>& CurrentSplash()
{
    static QPointer<frmSplash> splash;
    return splash;
}

} // namespace

frmSplash::frmSplash(MainWindowFactory makeMainWindow, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_makeMainWindow(std::move(makeMainWindow))
{
    setObjectName(QStringLiteral("frmSplash"));
    CurrentSplash() = this;

    // The size is fixed first because Image1 takes its geometry from rect().
    setFixedSize(Px(this, kWidthTwips), Px(this, kHeightTwips));
    CentreOnScreen(this);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(2);
    Timer2->setTimerType(Qt::PreciseTimer);
    connect(Timer2, &QTimer::timeout, this, &frmSplash::Timer2_Timer);

    skn = new Skin(this);
    skn->setObjectName(QStringLiteral("skn"));
}

frmSplash::~frmSplash()
{
    Timer2->stop();
}

frmSplash* frmSplash::Current() { return CurrentSplash().data(); }

void frmSplash::Form_Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    intTemp = 0;

    bExitPending = false;
    // Must come before PaintPicture, which draws the product name, company name and web site.
    LoadBranding();
    PaintPicture();
    if (bUseSkin) {
        // A missing or broken skin file leaves the built-in colours; the
        // program looks plainer but runs the same.
        skn->LoadSkinFile(Skin::DefaultSkinFile());
        objSkin = skn;
        ApplySkinToForm(this);
        try {
            if (!objSkinHelper)
                objSkinHelper = new SkinHelper(qApp);
            objSkinHelper->SetSkin(skn);
            objSkinHelper->Start();
        } catch (...) {
            // The helper is a nicety; the start-up goes on without it.
        }
    }
    Timer2->start();
}

void frmSplash::Start()
{
    Form_Load();
    show();
}

void frmSplash::Unload()
{
    Timer2->stop();
    hide();
    // Until the event loop carries out the deletion, Current still returns this window.
    deleteLater();
}

void frmSplash::Timer2_Timer()
{
    intTemp += 2;
    // The test is for equality, so the step must land on 150 exactly: 2 per tick does on the 75th
    // tick, while 4 would go from 148 to 152 and never open the main window.
    if (intTemp != 150)
        return;
    // Off before the main window loads: its load yields to the event loop once
    // and no further tick may come in then.
    Timer2->stop();
    m_mainWindow = m_makeMainWindow ? m_makeMainWindow() : nullptr;
    if (!m_mainWindow) {
        // Nothing to hand over to; closing the only window ends the program.
        close();
        return;
    }
    m_mainWindow->show();
    hide();
}

void frmSplash::PaintPicture()
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels but drawn on in logical ones: 478 x 318 at ratio 1.5
    // gives 717 x 477 pixels, and the coordinates below stay the same.
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    const QRectF area(QPointF(0, 0), QSizeF(size()));

    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(area.topLeft(), area.bottomRight());
    sky.setColorAt(0.0, QColor(0x1B, 0x3A, 0x5C));
    sky.setColorAt(1.0, QColor(0x2E, 0x7D, 0x8C));
    p.fillRect(area, sky);

    // Two chain links: sites that link to one another.
    const qreal unit = area.height() / 10.0;
    QPen ring(QColor(255, 255, 255, 200), unit * 0.35, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    const QRectF left(area.width() * 0.12, unit * 1.4, unit * 3.2, unit * 1.8);
    // The shift of 2.2 units is less than the link's width of 3.2, so the two overlap by one unit
    // before they are tilted.
    QRectF right = left.translated(unit * 2.2, 0);
    p.save();
    // With the origin at the link's centre, the rotation turns it about its own middle; restore
    // then keeps the tilt from the second link and the texts.
    p.translate(left.center());
    p.rotate(-20);
    p.drawRoundedRect(left.translated(-left.center()), unit * 0.9, unit * 0.9);
    p.restore();
    p.save();
    p.translate(right.center());
    p.rotate(-20);
    p.drawRoundedRect(right.translated(-right.center()), unit * 0.9, unit * 0.9);
    p.restore();

    QFont title = font();
    title.setBold(true);
    // At a height of 318 pixels a unit is 31.8 and the title int(41.34) = 41 pixels; 12 is the
    // floor for a tiny window.
    title.setPixelSize(qMax(12, int(unit * 1.3)));
    p.setFont(title);
    p.setPen(Qt::white);
    const QRectF titleBox(area.width() * 0.1, unit * 4.0, area.width() * 0.8, unit * 1.8);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, strProductName);

    QFont small = font();
    small.setPixelSize(qMax(9, int(unit * 0.45)));
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 220));
    const QRectF byBox(area.width() * 0.1, unit * 5.8, area.width() * 0.8, unit * 0.8);
    p.drawText(byBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("by ") + strCompanyName);
    const QRectF webBox(area.width() * 0.1, unit * 8.6, area.width() * 0.8, unit * 0.8);
    p.drawText(webBox, Qt::AlignRight | Qt::AlignVCenter, strWebsite);
    // Painting has to end before the label takes the pixmap.
    p.end();

    Image1->setPixmap(picture);
}
