/*
 * Builds controls at design positions given in root coordinates, turning them into each parent's
 * coordinates, and sets text sizes in pixels. Design widths are kept as a property on each widget
 * the first time it is fitted. fitText grows a label to its text and then widens the root by the
 * largest growth among the labels it has fitted. A FlatBackdrop filter waits until events that
 * change what lies under a label have settled, then measures that area with the label hidden. It
 * paints the result before the label's text and marks the label opaque, so new text repaints only
 * the label.
 */
#include "control_placer.h"

#include "busy_wheel.h"
#include "picture_canvas.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariant>

namespace {

void setTextSize(QWidget *control, int pixels)
{
    // Zero or less (kSystemSize) leaves the font as the system gave it.
    if (pixels <= 0)
        return;
    QFont font = control->font();
    font.setPixelSize(pixels);
    control->setFont(font);
}

// The widths the design gave, kept on the widgets themselves the first time they are fitted.
constexpr char kDesignWidth[] = "cirrulonDesignWidth";

// Only the first call records anything, so later calls return the width from before any growth: a
// label first seen at 80 and grown to 95 still answers 80.
int designWidth(QWidget *widget)
{
    const QVariant stored = widget->property(kDesignWidth);
    if (stored.isValid())
        return stored.toInt();
    widget->setProperty(kDesignWidth, widget->width());
    return widget->width();
}

// Keeps a label's backdrop: the colour under it, read from the window drawn without the label each
// time the label is shown, moved, resized or restyled, and painted before the label's text.
class FlatBackdrop : public QObject
{
public:
    // The label owns the filter, so the filter is deleted with it.
    explicit FlatBackdrop(QLabel *label) : QObject(label), m_label(label)
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // While measuring, the label's own hide and show would queue another measure and loop;
        // those events are let through untouched.
        if (watched != m_label || m_measuring)
            return false;
        switch (event->type()) {
        case QEvent::Paint:
            // Returning false lets QLabel paint next, so its text lands on top of this fill.
            if (m_color.isValid()) {
                QPainter painter(m_label);
                painter.fillRect(m_label->rect(), m_color);
            } else if (!m_under.isNull()) {
                QPainter painter(m_label);
                painter.drawImage(m_label->rect(), m_under);
            }
            break;
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::ActivationChange:
            // Until the next measure the label is transparent again, so its parents paint under it
            // as usual.
            forget();
            // A move and a resize arriving together still queue only one measure.
            if (!m_pending) {
                m_pending = true;
                QMetaObject::invokeMethod(this, &FlatBackdrop::measure, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void forget()
    {
        m_color = QColor();
        m_under = QImage();
        m_label->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    // Draws the label's place in its window without the label: that picture, or the one colour it
    // has throughout, is the backdrop.
    void measure()
    {
        m_pending = false;
        QWidget *window = m_label->window();
        // The label may have been hidden or emptied before the queued call ran.
        if (!m_label->isVisible() || m_label->size().isEmpty())
            return;
        const QRect place(m_label->mapTo(window, QPoint()), m_label->size());
        if (overlapsChangingControl(window, place))
            return;
        const qreal ratio = m_label->devicePixelRatioF();
        // The image is in device pixels: a 100x20 label at ratio 1.5 gives a 150x30 image.
        QImage under(place.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        under.setDevicePixelRatio(ratio);
        under.fill(Qt::transparent);
        m_measuring = true;
        m_label->hide();
        // The region is in window coordinates and is drawn at the image's origin, so pixel (0,0)
        // is the label's top-left corner.
        window->render(&under, QPoint(), QRegion(place),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_label->show();
        m_measuring = false;
        // A single colour is kept as a fill instead of an image when every pixel matches this one.
        const QRgb first = under.pixel(0, 0);
        bool flat = true;
        for (int y = 0; y < under.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(under.constScanLine(y));
            for (int x = 0; x < under.width(); ++x) {
                // A window always paints its background, so nothing under a label shows through.
                if (qAlpha(line[x]) != 255)
                    return;
                flat = flat && line[x] == first;
            }
        }
        if (flat)
            m_color = QColor::fromRgb(first);
        else
            m_under = under;
        // Opaque only once a backdrop exists; otherwise the early returns leave the label
        // transparent.
        m_label->setAttribute(Qt::WA_OpaquePaintEvent, true);
    }

    // Another control whose look changes (a value label's text, a picture, a button) can reach
    // under the label: a flat backdrop measured now could hide its later pixels. A one-line label
    // centred in its box draws its text in a band of the font's height only.
    bool overlapsChangingControl(QWidget *window, const QRect &place) const
    {
        // The search reaches every descendant; widgets in other top-level windows are skipped.
        for (QWidget *other : window->findChildren<QWidget *>()) {
            if (other == m_label || other->isAncestorOf(m_label) || other->window() != window)
                continue;
            // Group boxes are not counted as controls whose look changes.
            if (qobject_cast<QGroupBox *>(other))
                continue;
            const auto *label = qobject_cast<QLabel *>(other);
            // A label without its own backdrop filter is taken as fixed text; one with a filter is
            // a value label and counts.
            if (label && !label->findChild<FlatBackdrop *>(QString(), Qt::FindDirectChildrenOnly))
                continue;
            QRect reach(other->mapTo(window, QPoint()), other->size());
            // A box 24 high with a font 14 high gives a band 16 high starting 4 down.
            if (label && !label->wordWrap() && (label->alignment() & Qt::AlignVCenter)) {
                const int line = label->fontMetrics().height() + 2;
                reach.setTop(reach.top() + (reach.height() - line) / 2);
                reach.setHeight(line);
            }
            if (reach.intersects(place))
                return true;
        }
        return false;
    }

    QLabel *m_label;
    QColor m_color;
    QImage m_under;
    bool m_pending = false;
    bool m_measuring = false;
};

} // namespace

void ControlPlacer::ownBackdrop(QLabel *label)
{
    new FlatBackdrop(label);
}

// Both design widths are recorded first, so the growth is measured against them and not against a
// width grown earlier.
void ControlPlacer::fitText(QLabel *label, QWidget *root)
{
    designWidth(label);
    designWidth(root);
    const QMargins margins = label->contentsMargins();
    // Example: text 120 wide, margin 0, contents margins 2 and 2, needs 124; a 100-wide label is
    // resized to 124.
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin()
        + margins.left() + margins.right();
    if (needed <= label->width())
        return;
    label->resize(needed, label->height());
    int grown = 0;
    // Only labels that have been fitted carry a design width; all others add nothing to the
    // growth.
    for (QLabel *other : root->findChildren<QLabel *>()) {
        const QVariant stored = other->property(kDesignWidth);
        if (stored.isValid())
            grown = qMax(grown, other->width() - stored.toInt());
    }
    // Labels sit in design order; a grown one can reach under the next only where the design
    // left no room, so the root widens just by the largest growth.
    const int width = designWidth(root) + grown;
    // The root only ever widens, and its fixed width stops the layout from shrinking it.
    if (root->width() < width)
        root->setFixedWidth(width);
}

void ControlPlacer::place(QWidget *control, QWidget *parent, const QString &name, int left, int top,
                          int width, int height)
{
    control->setObjectName(name);
    // The parent must already be placed: a box at (10,40) puts a control designed at (20,60) at
    // (10,20) inside the box.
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
    // Neither flag is set, so Enter does not press this button.
    button->setAutoDefault(false);
    button->setDefault(false);
    setTextSize(button, textSize);
    place(button, parent, name, left, top, width, height);
    return button;
}

BusyWheel *ControlPlacer::busyWheel(QWidget *parent, const QString &name, int left, int top)
{
    auto *wheel = new BusyWheel(parent);
    // Wheels are always 16 by 16.
    place(wheel, parent, name, left, top, 16, 16);
    wheel->hide();
    return wheel;
}

BusyWheel *ControlPlacer::idleWheel(QWidget *parent, const QString &name, int left, int top)
{
    auto *wheel = new BusyWheel(parent);
    place(wheel, parent, name, left, top, 16, 16);
    // It stays shown and is only stopped turning.
    wheel->setTurning(false);
    return wheel;
}

PictureCanvas *ControlPlacer::canvas(QWidget *parent, const QString &name, int left, int top,
                                     int width, int height)
{
    auto *canvas = new PictureCanvas(parent);
    place(canvas, parent, name, left, top, width, height);
    return canvas;
}

// This undoes the conversion made in place. It uses the direct parent's current position in the
// root.
QRect ControlPlacer::windowRect(const QWidget *control, const QWidget *root)
{
    const QWidget *parent = control->parentWidget();
    const QPoint origin = parent == root ? QPoint() : parent->mapTo(root, QPoint());
    return QRect(control->pos() + origin, control->size());
}
