#include "timer.h"

#include "thread.h"

#include <cmath>

Timer::Timer(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &Timer::fire);
    apply();
}

void Timer::setMode(int mode)
{
    m_mode = mode;
    apply();
}

void Timer::setPeriod(int ms)
{
    m_period = ms;
    apply();
}

void Timer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    apply();
}

void Timer::Reset()
{
    apply();
}

void Timer::Event_Action()
{
    if (m_action)
        m_action();
}

void Timer::apply()
{
    if (!m_enabled || m_mode == ModeOff) {
        m_timer.stop();
        return;
    }
    const double scaled = double(std::max(m_period, 1)) / tickScale();
    m_timer.setSingleShot(m_mode == ModeSingle);
    // Coarse timers may fire 5 % late, which long periods and start-up waits cannot afford.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.start(std::max(1, int(std::lround(scaled))));
}

void Timer::fire()
{
    // A single-shot timer is spent once it fires; enabling it again starts a new period.
    if (m_mode == ModeSingle)
        m_enabled = false;
    Event_Action();
}
