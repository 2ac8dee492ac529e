/*
 * Shows the about box and, on a double click on its picture, plays a short page sequence in the
 * browser window. A file-wide guarded pointer holds the one open box: showing reuses it, closing
 * clears it and the box then deletes itself. The constructor only lays out the controls;
 * Form_Load, which has to follow it, fills in the branding, skins the box and centres it. The
 * animation needs an opener registered beforehand, and since it runs events while it waits, the
 * box or the browser may vanish midway.
 */
#include "windows/frm_about.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include "base/branding.h"
#include "base/services.h"
#include "controls/skin.h"
#include "controls/web_browser.h"
#include "controls/window_services.h"
#include "controls/twips.h"

namespace {

// Design, in twips.
constexpr int kClientWidth = 7455;
constexpr int kClientHeight = 2925;
constexpr int kCaptionLeft = 180;
constexpr int kValueLeft = 2580;
constexpr int kRowHeight = 285;

QPointer<frmAbout>& OpenAboutBox()
{
    // A QPointer turns null by itself when the box is deleted, so callers never get a dangling
    // pointer.
    static QPointer<frmAbout> box;
    return box;
}

BrowserWindowOpener& Opener()
{
    static BrowserWindowOpener opener;
    return opener;
}

// Two interlocked rings: links that point at each other.
QPixmap LinkPicture(int size)
{
    QPixmap pm(size, size);
    // A new pixmap starts with undefined pixels, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size * 0.56;
    const qreal h = size * 0.32;
    // The pen grows with the picture but never gets thinner than 2: size 140 gives 10, size 28 or
    // less gives 2.
    const qreal pen = std::max(2.0, size / 14.0);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x9A), pen));
    p.drawRoundedRect(QRectF(size * 0.06, size * 0.22, w, h), h / 2, h / 2);
    p.setPen(QPen(QColor(0x2E, 0x8B, 0x57), pen));
    // At size 100 the first ring spans x 6 to 62 and y 22 to 54, this one x 38 to 94 and y 46 to
    // 78, so they overlap around the middle.
    p.drawRoundedRect(QRectF(size * 0.38, size * 0.46, w, h), h / 2, h / 2);
    return pm;
}

} // namespace

// An empty function switches the animation off again, as Picture1_DblClick tests for one.
void SetBrowserWindowOpener(BrowserWindowOpener opener) { Opener() = std::move(opener); }

frmAbout::frmAbout(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                          Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    AnimationAddress = QUrl::fromLocalFile(AnimationPagePath()).toString();

    Picture1 = new PictureBox(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    PlaceTwips(Picture1, 180, 180, 1335, 1335);
    Picture1->setPixmap(LinkPicture(Px(this, 1335)));
    Picture1->setAlignment(Qt::AlignCenter);
    // Sends the picture's events through eventFilter, which picks out the double click.
    Picture1->installEventFilter(this);

    auto makeSkin = [this](const char* name, int left, int top, int width, int height) {
        auto* l = new SkinLabel(this);
        l->setObjectName(QLatin1String(name));
        PlaceTwips(l, left, top, width, height);
        return l;
    };
    auto makePlain = [this](const char* name, const QString& text, int left, int top, int width, int height) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        PlaceTwips(l, left, top, width, height);
        return l;
    };

    Label1 = makeSkin("Label1", 1680, 240, 5595, 495);
    QFont big = Label1->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    Label1->setFont(big);

    Label5 = makePlain("Label5",
                       QStringLiteral("This program is protected by copyright law. Copying or passing on "
                                      "this program or any part of it without the owner's permission is "
                                      "not allowed."),
                       1680, 840, 5595, 720);
    Label5->setWordWrap(true);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label2 = makePlain("Label2", QStringLiteral("Version:"), kCaptionLeft, 1680, 2280, kRowHeight);
    lblVersion = makeSkin("lblVersion", kValueLeft, 1680, 4695, kRowHeight);
    Label3 = makePlain("Label3", QStringLiteral("Owned By:"), kCaptionLeft, 2100, 2280, kRowHeight);
    lblCompany = makeSkin("lblCompany", kValueLeft, 2100, 4695, kRowHeight);
    Label4 = makePlain("Label4", QStringLiteral("Website:"), kCaptionLeft, 2520, 2280, kRowHeight);
    lblWebsite = makeSkin("lblWebsite", kValueLeft, 2520, 4695, kRowHeight);

    SkinLabel1 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel1"), this);

    setFixedSize(Px(this, kClientWidth), Px(this, kClientHeight));
}

frmAbout::~frmAbout()
{
    // Also covers a box deleted without being closed. The comparison matters when a closed box is
    // still awaiting deletion and a new one has taken the slot: the old one must not clear it.
    if (OpenAboutBox() == this)
        OpenAboutBox() = nullptr;
}

QString frmAbout::MakerCompanyName() { return QStringLiteral("Quentara Labs"); }

QString frmAbout::VersionText()
{
    return QString::number(LT_VERSION_MAJOR) + QLatin1Char('.') + QString::number(LT_VERSION_MINOR);
}

QString frmAbout::AnimationPagePath() { return AppPath() + QStringLiteral("/animation.html"); }

void frmAbout::Form_Load()
{
    if (m_loaded)
        return;
    m_loaded = true;

    setWindowTitle(QStringLiteral("About ") + strProductName);
    Label1->setText(strProductName);
    lblCompany->setText(strCompanyName);
    lblVersion->setText(VersionText());
    lblWebsite->setText(strWebsite);

    if (bUseSkin) {
        CopyLabelsToSkin(this, {SkinLabel1.get()}, SkinLabelTarget::FirstArray);
        ApplySkinToForm(this);
    }

    // Opens in the centre of the screen.
    if (const QScreen* s = WidgetScreen(this)) {
        const QRect area = s->availableGeometry();
        // In a 1920 by 1040 area at the origin the centre is (959, 519), so a 500 by 200 box goes
        // to (709, 419).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Picture1 && event->type() == QEvent::MouseButtonDblClick) {
        Picture1_DblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmAbout::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (OpenAboutBox() == this)
        OpenAboutBox() = nullptr;
    // Deletion waits for the event loop because this object is still handling its own close event.
    deleteLater();
}

void frmAbout::Picture1_DblClick()
{
    if (strCompanyName != MakerCompanyName())
        return;
    // One run at a time: a double click during the waits would append a second
    // line to the page and delete it under the first run.
    if (m_animating || !Opener())
        return;
    m_animating = true;
    // The box can be closed, and deleted, while the animation waits for the browser.
    QPointer<frmAbout> self(this);
    // RunAnimation has many early returns, so the flag is reset here, after whichever one it
    // takes.
    RunAnimation();
    if (self)
        m_animating = false;
}

void frmAbout::RunAnimation()
{
    // The waiting page goes to a fresh temporary folder, never the program folder,
    // which may be read-only or shared; the folder goes when the run ends.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/linktally-about-XXXXXX"));
    if (!scratch.isValid())
        return;
    m_tempPage = scratch.filePath(QStringLiteral("tempabout.html"));
    // A local copy, since m_tempPage goes with the box. The member keeps its path after the run,
    // when the folder is already gone.
    const QString page = m_tempPage;
    if (!ReplaceFileContents(page, "<HTML><BODY><h1>For great justice, please wait...</h1></BODY></HTML>\r\n"))
        return;

    // The first call fetches the stored function, the second runs it; the caller has already ruled
    // out an empty one, which would throw.
    QPointer<WebBrowser> browser = Opener()();
    if (!browser)
        return;
    // The box may be closed during the waits; keep what the rest needs locally.
    const QString target = AnimationAddress;
    // The limit applies to each of the two waits, so the default of 15000 allows about 30 seconds
    // in all.
    const int limit = WaitLimitMs;

    QCoreApplication::processEvents();
    if (!browser)
        return;
    // Ends the navigation the opener may have started, so that the waiting page takes its place.
    browser->Stop();
    browser->NavigateFile(page);
    // Also turns false once the browser is gone, so the end of a wait does not prove there is
    // still one; hence the extra check before the last navigation.
    auto busy = [&browser] { return browser && browser->Busy(); };
    if (!WaitWhile(busy, browser, limit))
        return;
    // Deleted only after the first wait, so that the browser has had time to read it. If it cannot
    // be removed, the run ends on the waiting page.
    if (!QFile::remove(page))
        return;
    if (!WaitWhile(busy, browser, limit) || !browser)
        return;
    browser->Navigate(target);
}

frmAbout* AboutBox() { return OpenAboutBox().data(); }

frmAbout* ShowAboutBox()
{
    frmAbout* box = OpenAboutBox().data();
    if (!box) {
        box = new frmAbout;
        // Registered before the load, so AboutBox already finds it during Form_Load. The box has
        // no parent and is freed by its own closeEvent.
        OpenAboutBox() = box;
        box->Form_Load();
    }
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}
