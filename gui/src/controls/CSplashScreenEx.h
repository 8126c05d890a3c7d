#pragma once
// The start-up splash: a drawn picture whose magenta parts are not part of
// the window, and one line of text in a fixed rectangle. The waits between
// the texts run a local event loop, so that the splash paints meanwhile.

#include <QSplashScreen>

#include <functional>

class CSplashScreenEx final : public QSplashScreen {
    Q_OBJECT
public:
    CSplashScreenEx();

    // Shows the start texts in order with their waits: the product name
    // (800 ms), "Version %s" (750 ms), message 10341 (750 ms), message 10342
    // (500 ms); then hides.
    static void RunStartSequence();
    // Scales every wait (tests run the sequence without them).
    static void SetWaitScale(double scale);
    // Hears every text the splash shows (tests).
    static void SetTextObserver(std::function<void(const QString&)> observer);

    void ShowSplash();
    void SetSplashText(const QString& text);
    void HideSplash();
    QString Text() const { return text_; }

    // The splash picture: magenta where the window is to be see-through.
    static QPixmap MakeBitmap();

protected:
    void drawContents(QPainter* painter) override;

private:
    static void Wait(int milliseconds);

    QString text_;
};
