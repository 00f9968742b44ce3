/*
 * Runs a single borderless window that is either a fading splash or an about box, held in one
 * file-level pointer. Show creates it and has Form_Load pick the mode, from whether the main
 * window is visible at that moment. When SplashActive is set, Timer1 then lowers FadeAlpha step by
 * step until Unload; a click or a character key ends either mode through CloseByUser. SplashActive
 * must therefore be set before the first Show, and both MainWindowLink pointers must be filled,
 * since Form_Load calls through them.
 */
#include "shell/ui/Form4.h"

#include "agents/deployer/Payloads.h"
#include "platform/KeyCodes.h"
#include "platform/windowdir/ui/WidgetWindows.h"
#include "shell/Module1.h"
#include "shell/startup/Startup.h"
#include "shell/ui/MainWindowLink.h"
#include "shell/ui/WindowIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTimer>

namespace {
Form4 *g_form4 = nullptr;

// Twips to pixels at the classic 15 twips a pixel.
constexpr int px(int twips) { return twips / 15; }

// Opacity and window shapes mean nothing to the offscreen and minimal
// platforms (they only complain); the fade's state runs all the same.
bool platformShowsEffects()
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

// Maps alpha 0 to 255 onto Qt's 0.0 to 1.0; the about box's 210 gives about 0.82.
void applyOpacity(QWidget *w, int alpha)
{
    if (platformShowsEffects())
        w->setWindowOpacity(alpha / 255.0);
}

// A missing or undecodable payload yields a null pixmap, which leaves the picture label blank.
QPixmap splashPicture()
{
    QPixmap picture;
    if (const std::optional<QByteArray> bytes = payloads::load(QStringLiteral("SPLASH")))
        picture.loadFromData(*bytes);
    return picture;
}
} // namespace

Form4 *Form4::Show()
{
    // Form_Load runs only for a new window, so showing a loaded one again keeps its mode.
    if (!g_form4) {
        g_form4 = new Form4;
        g_form4->Form_Load();
    }
    g_form4->show();
    return g_form4;
}

Form4 *Form4::loaded()
{
    return g_form4;
}

void Form4::Unload()
{
    if (g_form4) {
        Form4 *f = g_form4;
        // Cleared before the deferred deletion, so a Show in between builds a new window and the
        // old one's destructor leaves that window's state alone.
        g_form4 = nullptr;
        Module1::SplashActive = false;
        f->hide();
        // Deletion must wait for the event loop, because Unload is reached from this window's own
        // timer slot and event handlers.
        f->deleteLater();
    }
}

QPolygon Form4::ShapePoints()
{
    // Rounds the corners of a 396 x 298 rectangle; the corners are not mirror
    // images of each other and are kept as drawn.
    static const int pts[27][2] = {{14, 1},   {10, 2},   {8, 3},    {6, 4},    {4, 6},    {2, 9},    {1, 13},
                                   {1, 286},  {2, 289},  {4, 293},  {6, 295},  {10, 297}, {14, 298}, {384, 298},
                                   {387, 297}, {390, 295}, {393, 293}, {394, 290}, {396, 286}, {396, 13}, {395, 10},
                                   {393, 6},  {391, 4},  {389, 3},  {387, 2},  {384, 1},  {14, 1}};
    QPolygon polygon;
    for (const auto &p : pts)
        polygon << QPoint(p[0], p[1]);
    return polygon;
}

QString Form4::VersionLine()
{
    return QStringLiteral("Corvane v") + Module1::ProgramVersion + QLatin1Char(' ') + Module1::BuildText;
}

Form4::Form4()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form4"));
    // 6030 and 4545 twips give 402 x 303 pixels, one more each way than the picture's 401 x 302.
    setFixedSize(px(6030), px(4545));

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(0, 0, px(6015), px(4530));
    Picture1->setPixmap(splashPicture());
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1 = new QLabel(Picture1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(px(2040), px(2160), px(3495), px(1575));
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->setStyleSheet(QStringLiteral("color: #C4E1E2; background: transparent;"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    Label1->setFont(font);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The labels cover the window and receive the clicks first, so their events are filtered here.
    Picture1->installEventFilter(this);
    Label1->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &Form4::Timer1_Timer);

    windowdir::WidgetWindows::instance().registerWindow(this, QStringLiteral("ThunderRT6FormDC"));
}

Form4::~Form4()
{
    // Covers a deletion that did not come through Unload, which would otherwise leave a dangling
    // pointer.
    if (g_form4 == this) {
        g_form4 = nullptr;
        Module1::SplashActive = false;
    }
}

void Form4::Form_Load()
{
    // Asking this loads the main window (hidden) when it is not loaded yet.
    m_aboutMode = MainWindowLink::load()->isVisible();
    FadeAlpha = 255;
    if (!m_aboutMode)
        applyOpacity(this, 255);
    setWindowIcon(QIcon());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    MainWindowLink::startHandOverTimer();
    if (m_aboutMode) {
        Timer1->stop();
        applyOpacity(this, 210);
        setFixedSize(Picture1->size());
        Picture1->setFrameStyle(QFrame::Box | QFrame::Plain);
        Picture1->setLineWidth(1);
    } else {
        // Changing a window flag hides the widget in Qt, so this has to come before Show's call to
        // show().
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        Picture1->setFrameStyle(QFrame::NoFrame);
    }
    Draw_form();
    Label1->setText(VersionLine());
    Module1::SetWindowIcons(this, QStringLiteral("CV"), true);
    if (Module1::SplashActive)
        Timer1->start();
}

void Form4::Draw_form()
{
    if (platformShowsEffects())
        setMask(QRegion(ShapePoints(), Qt::OddEvenFill));
}

void Form4::Timer1_Timer()
{
    FadeAlpha -= 5;
    // From 255, fifty ticks reach 5; the 51st gives 0, is raised to 1 and unloads the window,
    // after about 2.55 seconds.
    if (FadeAlpha < 1)
        FadeAlpha = 1;
    applyOpacity(this, FadeAlpha);
    if (FadeAlpha == 1) {
        Timer1->stop();
        Unload();
    }
}

void Form4::CloseByUser()
{
    QWidget &main = *MainWindowLink::load();
    main.setEnabled(true);
    // Read before Unload so that the decision below rests on the state at the moment of closing.
    const bool mainWasVisible = main.isVisible();
    Unload();
    // Closing the splash shows the main window, whatever was chosen to come first.
    if (!mainWasVisible)
        main.show();
}

void Form4::keyPressEvent(QKeyEvent *event)
{
    // Only keys that give a character code (at most 255) close the window.
    if (const int code = keys::characterCode(event->key()); code >= 0 && code <= 255) {
        CloseByUser();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Form4::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && (watched == Picture1 || watched == Label1)) {
        CloseByUser();
        // Consumes the press, so the label does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
