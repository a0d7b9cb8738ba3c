#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

// The small spinning wheel a window shows while background work runs for it. It turns only while
// it is shown, so an idle window costs nothing. Its square is opaque in the window's background
// colour, and its twelve frames are drawn once per size, scale and colours, so a step costs one
// picture copy.
class BusyWheel : public QWidget
{
    Q_OBJECT
public:
    explicit BusyWheel(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {16, 16}; }
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr int kSpokes = 12;
    static QPixmap renderFrame(int step, const QSize &size, qreal pixelRatio, const QColor &ink,
                               const QColor &background);

    QList<QPixmap> m_frames;
    QSize m_frameSize;
    qreal m_frameRatio = 0;
    QColor m_frameInk;
    QColor m_frameBackground;
    QTimer m_timer;
    int m_step = 0;
};
