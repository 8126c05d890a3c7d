/*
 * Draws a text label whose font, alignment and colours come from stored settings. The setters
 * store their values and then call Apply, which rebuilds everything from the members, so what one
 * setter stored survives a later call to the other.
 */
#include "CFontStatic.h"

#include <QPalette>

#include <algorithm>

CFontStatic::CFontStatic(QWidget* parent) : QLabel(parent)
{
    // Taken before Apply runs, because Apply writes colour_ back into the palette.
    colour_ = palette().color(QPalette::WindowText);
    setAutoFillBackground(true);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    Apply();
}

void CFontStatic::ApplyFontSettings(const QString& face, int size, const QColor& colour, int styleBits)
{
    face_ = face;
    size_ = size;
    colour_ = colour;
    style_ = styleBits;
    Apply();
}

void CFontStatic::SetBackgroundColour(const QColor& colour)
{
    background_ = colour;
    hasBackground_ = true;
    Apply();
}

void CFontStatic::Apply()
{
    QFont font(face_);
    // The size is a character height in pixels.
    font.setPixelSize(std::max(1, size_));
    font.setWeight((style_ & 1) != 0 ? QFont::Black : QFont::Normal);
    font.setItalic((style_ & 2) != 0);
    font.setUnderline((style_ & 4) != 0);
    font.setStrikeOut((style_ & 8) != 0);
    font.setStyleStrategy((style_ & 16) != 0 ? QFont::PreferAntialias : QFont::NoAntialias);
    setFont(font);
    // Bit 32 wins over 128: style 160 is centred.
    if ((style_ & 32) != 0) {
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    } else if ((style_ & 128) != 0) {
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour_);
    // Without a background of its own the label takes the default palette's button colour at the
    // time of this call.
    colours.setColor(QPalette::Window, hasBackground_ ? background_ : QPalette().color(QPalette::Button));
    setPalette(colours);
}

void CFontStatic::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    // Sent on the press, for any mouse button, not on the release.
    emit clicked();
}
