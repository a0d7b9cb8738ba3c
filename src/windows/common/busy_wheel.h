#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <memory>

class BusyWheelServerFrames;

// The small spinning wheel a window shows while background work runs for it. It turns only while
// it is shown and set turning, so an idle window costs nothing, and every turning wheel steps on
// one shared timer, or earlier when the event loop is awake anyway. A wheel that comes and goes
// with every poll is better left shown and set turning and idle: showing or hiding a widget makes
// the toolkit ask the display where the pointer is, a round trip to the server each time, while an
// idle wheel shows only what lies under it. Its twelve frames are drawn once per size, scale and
// colours, opaque in the window's background colour. On an X display the frames are kept on the
// server and the wheel is a small server-side window of its own, so a step is one request and no
// repaint of the window; once it has turned there, that window stays, blank while the wheel is
// idle. Elsewhere a step paints one cached picture.
class BusyWheel : public QWidget
{
    Q_OBJECT
public:
    explicit BusyWheel(QWidget *parent = nullptr);
    ~BusyWheel() override;

    QSize sizeHint() const override { return {16, 16}; }
    // Turning (the default) or idle; a hidden wheel turns once it is shown.
    void setTurning(bool turning);
    // Shown and set turning: what its window asked for, whether or not the window is on screen.
    bool isTurning() const { return m_turning && !isHidden(); }
    // Stepping now: turning, and on screen.
    bool isSpinning() const;
    // True while the frames are shown by the display server rather than painted by the widget.
    bool drawsOnServer() const;
    int step() const { return m_step; }

    static constexpr int kSpokes = 12;
    static QImage renderFrame(int step, const QSize &size, qreal pixelRatio, const QColor &ink,
                              const QColor &background);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class BusyWheelDriver;

    void startTurning();
    void stopTurning();
    void advance();
    void syncServerFrames();
    static void flushServerSteps();

    QList<QPixmap> m_frames;
    QSize m_frameSize;
    qreal m_frameRatio = 0;
    QColor m_frameInk;
    QColor m_frameBackground;
    std::unique_ptr<BusyWheelServerFrames> m_server;
    int m_step = 0;
    bool m_turning = true;
};
