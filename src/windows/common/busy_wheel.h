#pragma once

#include <QTimer>
#include <QWidget>

// The small spinning wheel a window shows while background work runs for it. It turns only while
// it is shown, so an idle window costs nothing.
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
    QTimer m_timer;
    int m_step = 0;
};
