/*
 * Draws the toolbar's pictures with QPainter while the program runs and hands them to the
 * toolbar's actions. LoadTrueColorImages finds the actions by object name and asks Icon for each
 * picture. Icon renders the same image three times through Draw, once per form, and Draw sends its
 * outline and main fill colours through Shade. Nothing is cached, so every call paints anew, and
 * as pixmaps are involved the application object must exist first.
 */
#include "CTrueColorToolBar.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>

namespace toolbar_images {
namespace {

enum class Form { Normal, Hot, Disabled };

// Disabled colours are squeezed into the light greys from 160 to 191: black gives 160, white gives
// 160 + 255 / 8 = 191, and the outline's 40 gives 165. Shapes thus stay faintly visible but lose
// their colour.
QColor Shade(QColor colour, Form form)
{
    if (form == Form::Disabled) {
        const int grey = qGray(colour.rgb());
        return QColor(160 + grey / 8, 160 + grey / 8, 160 + grey / 8);
    }
    return form == Form::Hot ? colour.lighter(130) : colour;
}

QPixmap Draw(Image image, Form form)
{
    QPixmap picture(kButtonSize, kButtonSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The hot form lays a translucent white plate under the image, so it has to be painted before
    // the image itself.
    if (form == Form::Hot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4, 4);
    }
    // Set after the plate, which switched the pen off. Every image starts with this thin outline;
    // clear and info change the pen later for their inner marks.
    painter.setPen(QPen(Shade(QColor(40, 40, 40), form), 1));
    switch (image) {
    case kStart: {
        QPainterPath triangle;
        triangle.moveTo(7, 4);
        triangle.lineTo(20, 12);
        triangle.lineTo(7, 20);
        triangle.closeSubpath();
        painter.fillPath(triangle, Shade(QColor(0x2e, 0x9d, 0x3a), form));
        painter.drawPath(triangle);
        break;
    }
    case kPause:
        painter.setBrush(Shade(QColor(0x2f, 0x6f, 0xc0), form));
        painter.drawRect(QRectF(6, 5, 4.5, 14));
        painter.drawRect(QRectF(13.5, 5, 4.5, 14));
        break;
    case kStop:
        painter.setBrush(Shade(QColor(0xc8, 0x2a, 0x2a), form));
        painter.drawRoundedRect(QRectF(5.5, 5.5, 13, 13), 2, 2);
        break;
    case kClear:
        painter.setBrush(Shade(QColor(0xf4, 0xf4, 0xf4), form));
        painter.drawRect(QRectF(5.5, 3.5, 13, 17));
        painter.setPen(QPen(Shade(QColor(0xc8, 0x2a, 0x2a), form), 2.2));
        painter.drawLine(QPointF(8, 9), QPointF(16, 17));
        painter.drawLine(QPointF(16, 9), QPointF(8, 17));
        break;
    case kInfo: {
        painter.setBrush(Shade(QColor(0x2f, 0x6f, 0xc0), form));
        painter.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        // The dot and the stem are drawn without an outline, both centred on x = 12. Their white
        // does not go through Shade, so it is the same in all three forms.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(10.5, 6.5, 3, 3));
        painter.drawRect(QRectF(10.5, 10.5, 3, 7));
        break;
    }
    // Not a picture but the end of the enumeration; it draws no shape.
    case kCount:
        break;
    }
    // Painting has to end before the pixmap is returned, as the painter would otherwise still be
    // active on it.
    painter.end();
    return picture;
}

} // namespace

QIcon Icon(Image image)
{
    QIcon icon;
    icon.addPixmap(Draw(image, Form::Normal), QIcon::Normal);
    icon.addPixmap(Draw(image, Form::Hot), QIcon::Active);
    icon.addPixmap(Draw(image, Form::Disabled), QIcon::Disabled);
    return icon;
}

bool LoadTrueColorImages(QToolBar& toolbar)
{
    toolbar.setIconSize(QSize(kButtonSize, kButtonSize));
    const std::pair<const char*, Image> images[] = {
        {"actionStart", kStart}, {"actionPause", kPause}, {"actionStop", kStop},
        {"actionClearEvents", kClear}, {"actionAbout", kInfo},
    };
    bool all = true;
    for (const auto& [name, image] : images) {
        QAction* found = nullptr;
        for (auto* action : toolbar.actions()) {
            if (action->objectName() == QLatin1String(name)) {
                found = action;
            }
        }
        // A missing action only turns the result to false; the loop goes on, so the others still
        // get their pictures. If two actions share a name, the later one gets it.
        if (found == nullptr) {
            all = false;
            continue;
        }
        found->setIcon(Icon(image));
    }
    return all;
}

} // namespace toolbar_images
