#include "frame_placement.h"

#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// Follows a window from its first show to the first time it is exposed, by then framed by the
// window manager, and puts it where its real frame belongs.
class FramedPlacer : public QObject
{
public:
    FramedPlacer(QWidget *window, FramePlace place)
        : QObject(window), m_window(window), m_place(std::move(place))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The native window exists from the first show on; its exposure follows the framing.
        if (watched == m_window && event->type() == QEvent::Show && !m_native) {
            m_native = m_window->windowHandle();
            if (m_native)
                m_native->installEventFilter(this);
        } else if (watched == m_native && event->type() == QEvent::Expose) {
            m_native->removeEventFilter(this);
            m_window->removeEventFilter(this);
            placeByRealFrame();
            deleteLater();
        }
        return false;
    }

private:
    void placeByRealFrame()
    {
        const QMargins margins = m_native->frameMargins();
        const QRect frame = m_native->geometry().marginsAdded(margins);
        const QPoint wanted = m_place(frame.size());
        if (wanted != frame.topLeft())
            m_window->setGeometry(
                QRect(wanted + QPoint(margins.left(), margins.top()), m_native->geometry().size()));
    }

    QWidget *m_window;
    QPointer<QWindow> m_native;
    FramePlace m_place;
};

// The margins the window manager's frame adds around a window shown; none around one not shown.
QMargins frameMarginsOf(const QWidget *window)
{
    if (!window || !window->isVisible())
        return {};
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

} // namespace

void placeByFrame(QWidget *window, const QSize &clientSize, const QWidget *front, FramePlace place)
{
    const QMargins assumed = frameMarginsOf(front);
    window->move(place(clientSize.grownBy(assumed)) + QPoint(assumed.left(), assumed.top()));
    new FramedPlacer(window, std::move(place));
}
