#include "picture_canvas.h"

#include "bundle_pictures.h"

#include <QImage>
#include <QPainter>

PictureCanvas::PictureCanvas(QWidget *parent) : QWidget(parent) { }

void PictureCanvas::setBackdrop(const QImage *picture, const QString &name)
{
    // Each poll shows its pictures again; the same one needs no smooth rescale over its box.
    if (picture == m_picture && name == m_name)
        return;
    m_picture = picture;
    m_name = name;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent *)
{
    if (!m_picture || m_picture->isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize scaled = m_picture->size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                       scaled);
    // On a high-density screen the picture's sharper rendering fills the same rectangle.
    painter.drawImage(target, *sharperPicture(m_picture, devicePixelRatioF()));
}
