#include "control_placer.h"

#include "busy_wheel.h"
#include "picture_canvas.h"

#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

namespace {

void setTextSize(QWidget *control, int pixels)
{
    if (pixels <= 0)
        return;
    QFont font = control->font();
    font.setPixelSize(pixels);
    control->setFont(font);
}

// The widths the design gave, kept on the widgets themselves the first time they are fitted.
constexpr char kDesignWidth[] = "cirrulonDesignWidth";

int designWidth(QWidget *widget)
{
    const QVariant stored = widget->property(kDesignWidth);
    if (stored.isValid())
        return stored.toInt();
    widget->setProperty(kDesignWidth, widget->width());
    return widget->width();
}

} // namespace

void ControlPlacer::fitText(QLabel *label, QWidget *root)
{
    designWidth(label);
    designWidth(root);
    const QMargins margins = label->contentsMargins();
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin()
        + margins.left() + margins.right();
    if (needed <= label->width())
        return;
    label->resize(needed, label->height());
    int grown = 0;
    for (QLabel *other : root->findChildren<QLabel *>()) {
        const QVariant stored = other->property(kDesignWidth);
        if (stored.isValid())
            grown = qMax(grown, other->width() - stored.toInt());
    }
    // Labels sit in design order; a grown one can reach under the next only where the design
    // left no room, so the root widens just by the largest growth.
    const int width = designWidth(root) + grown;
    if (root->width() < width)
        root->setFixedWidth(width);
}

QStringList ControlPlacer::helveticaFamilies()
{
    return {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
            QStringLiteral("Arial"), QStringLiteral("Helvetica")};
}

void ControlPlacer::useHelveticaMetrics()
{
    QFont font = QApplication::font();
    QStringList families = helveticaFamilies();
    // The system's own family stays last, for a system that has none of the others.
    families << font.families();
    if (!families.contains(font.family()))
        families << font.family();
    font.setFamilies(families);
    QApplication::setFont(font);
}

void ControlPlacer::place(QWidget *control, QWidget *parent, const QString &name, int left, int top,
                          int width, int height)
{
    control->setObjectName(name);
    const QPoint origin = parent == m_root ? QPoint() : parent->mapTo(m_root, QPoint());
    control->setGeometry(QRect(QPoint(left, top) - origin, QSize(width, height)));
}

QGroupBox *ControlPlacer::groupBox(QWidget *parent, const QString &name, const QString &caption,
                                   int left, int top, int width, int height, int textSize)
{
    auto *box = new QGroupBox(caption, parent);
    setTextSize(box, textSize);
    place(box, parent, name, left, top, width, height);
    return box;
}

QLabel *ControlPlacer::label(QWidget *parent, const QString &name, const QString &text, int left,
                             int top, int width, int height, int textSize)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setText(text);
    setTextSize(label, textSize);
    place(label, parent, name, left, top, width, height);
    return label;
}

QPushButton *ControlPlacer::button(QWidget *parent, const QString &name, const QString &caption,
                                   int left, int top, int width, int height, int textSize)
{
    auto *button = new QPushButton(caption, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    setTextSize(button, textSize);
    place(button, parent, name, left, top, width, height);
    return button;
}

BusyWheel *ControlPlacer::busyWheel(QWidget *parent, const QString &name, int left, int top)
{
    auto *wheel = new BusyWheel(parent);
    place(wheel, parent, name, left, top, 16, 16);
    wheel->hide();
    return wheel;
}

PictureCanvas *ControlPlacer::canvas(QWidget *parent, const QString &name, int left, int top,
                                     int width, int height)
{
    auto *canvas = new PictureCanvas(parent);
    place(canvas, parent, name, left, top, width, height);
    return canvas;
}

QRect ControlPlacer::windowRect(const QWidget *control, const QWidget *root)
{
    const QWidget *parent = control->parentWidget();
    const QPoint origin = parent == root ? QPoint() : parent->mapTo(root, QPoint());
    return QRect(control->pos() + origin, control->size());
}
