#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// The framework's timer: single-shot or repeating, period in milliseconds (scaled by the tick
// speed-up), Event_Action on the event loop each time it fires. Subclasses override Event_Action;
// plain timers may set an action instead.
class Timer : public QObject
{
    Q_OBJECT
public:
    enum ModeCode { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };

    explicit Timer(QObject *parent = nullptr);

    int Mode() const { return m_mode; }
    void setMode(int mode);
    int Period() const { return m_period; }
    void setPeriod(int ms);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Restarts the period from now.
    void Reset();

    void setAction(std::function<void()> action) { m_action = std::move(action); }

protected:
    virtual void Event_Action();

private:
    void apply();
    void fire();

    QTimer m_timer;
    int m_mode = ModeMultiple;
    int m_period = 1000;
    bool m_enabled = true;
    std::function<void()> m_action;
};
