/*
 * Shows a start picture with changing status lines for a fixed time. RunStartSequence drives it:
 * it sets a text, waits in a local event loop so that painting and fading go on, and moves to the
 * next. The wait scale and the text observer live outside any splash object, so they have to be
 * set before the sequence starts to affect all of it.
 */
#include "CSplashScreenEx.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/core/CMsg.h"

#include <QBitmap>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace {

double waitScale = 1.0;

std::function<void(const QString&)>& Observer()
{
    static std::function<void(const QString&)> observer;
    return observer;
}

const QColor kTransparent(255, 0, 255);
// Lies between the title, which ends at y 48, and the stripe at y 112; it ends at y 104 itself.
const QRect kTextRect(20, 50, 380, 54);

// A scale of 0 and the offscreen platform both turn the fades off, so showing and hiding take
// effect at once.
bool CanFade() { return waitScale > 0 && QGuiApplication::platformName() != QLatin1String("offscreen"); }

} // namespace

void CSplashScreenEx::SetWaitScale(double scale) { waitScale = std::max(0.0, scale); }

void CSplashScreenEx::SetTextObserver(std::function<void(const QString&)> observer)
{
    Observer() = std::move(observer);
}

QPixmap CSplashScreenEx::MakeBitmap()
{
    QPixmap picture(420, 140);
    picture.fill(kTransparent);
    QPainter painter(&picture);
    // Blended edge pixels would not equal the key colour, so the mask would leave them as a
    // coloured rim.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, 420, 140), 14, 14);
    QLinearGradient gradient(0, 0, 0, 140);
    gradient.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
    gradient.setColorAt(1, QColor(0xd5, 0xe2, 0xf0));
    painter.fillPath(card, gradient);
    painter.fillRect(QRect(0, 112, 420, 6), QColor(0x3d, 0x7a, 0xb8));
    painter.setPen(QColor(0x12, 0x32, 0x5a));
    QFont title = painter.font();
    title.setPixelSize(26);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(20, 8, 380, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pelto Zorvalis"));
    painter.end();
    return picture;
}

CSplashScreenEx::CSplashScreenEx() : QSplashScreen(MakeBitmap(), Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("splash"));
    setMask(pixmap().createMaskFromColor(kTransparent, Qt::MaskInColor));
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(10);
    setFont(font);
    if (const auto* screen = QGuiApplication::primaryScreen()) {
        // On a 1920 x 1080 screen: (959, 539) - (209, 69) = (750, 470).
        move(screen->geometry().center() - rect().center());
    }
}

void CSplashScreenEx::Wait(int milliseconds)
{
    const int scaled = static_cast<int>(milliseconds * waitScale);
    QEventLoop loop;
    // Started before exec, but it can fire only inside the loop, so even a time of 0 ends it.
    QTimer::singleShot(scaled, &loop, &QEventLoop::quit);
    loop.exec();
}

void CSplashScreenEx::ShowSplash()
{
    if (CanFade()) {
        // Set before show, so that the full picture does not flash up first.
        setWindowOpacity(0.0);
        show();
        // Runs on after this method returns and needs a later event loop, such as the one in Wait;
        // hence it is on the heap and deletes itself.
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(500);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        show();
    }
    repaint();
}

void CSplashScreenEx::SetSplashText(const QString& text)
{
    // Shown as it is: an "&" underlines nothing.
    text_ = text;
    if (Observer()) {
        Observer()(text);
    }
    repaint();
}

void CSplashScreenEx::HideSplash()
{
    if (CanFade()) {
        QPropertyAnimation fade(this, "windowOpacity");
        fade.setDuration(200);
        fade.setStartValue(windowOpacity());
        fade.setEndValue(0.0);
        QEventLoop loop;
        connect(&fade, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
        fade.start();
        loop.exec();
    }
    hide();
}

// Called by QSplashScreen while it paints, after the picture; draws text_ in place of the base
// class's message.
void CSplashScreenEx::drawContents(QPainter* painter)
{
    painter->setFont(font());
    painter->setPen(QColor(50, 50, 50));
    painter->drawText(kTextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

void CSplashScreenEx::RunStartSequence()
{
    CSplashScreenEx splash;
    // Set before showing, so the first painting already has a text.
    splash.SetSplashText(QString::fromStdString(CMsg(10075)));
    splash.ShowSplash();
    Wait(800);
    splash.SetSplashText(QStringLiteral("Version %1").arg(QString::fromLatin1(CSetup::szVersion)));
    Wait(750);
    splash.SetSplashText(QString::fromStdString(CMsg(10341)));
    Wait(750);
    splash.SetSplashText(QString::fromStdString(CMsg(10342)));
    Wait(500);
    splash.HideSplash();
}
