#pragma once
// A static text drawn with its own face, size, colour, background and
// alignment. Style bits: 1 bold (the heaviest weight), 2 italic,
// 4 underline, 8 strike-out, 16 antialiased; 32 centred, else 128
// right-aligned, else left-aligned.

#include <QColor>
#include <QLabel>

class CFontStatic final : public QLabel {
    Q_OBJECT
public:
    explicit CFontStatic(QWidget* parent = nullptr);

    void ApplyFontSettings(const QString& face, int size, const QColor& colour, int styleBits);
    void SetBackgroundColour(const QColor& colour);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Apply();

    QString face_ = QStringLiteral("Sans Serif");
    int size_ = 8;
    QColor colour_;
    QColor background_;
    bool hasBackground_ = false;
    int style_ = 0;
};
