#pragma once

#include "app.h"
#include "date.h"
#include "process_state.h"
#include "weather_mod.h"
#include "window_menu.h"
#include "window_registry.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace windowtest {

// Unit choices as the settings window stores them, with their labels.
inline void chooseUnits(bool metric, bool kph)
{
    App &a = app();
    a.units.celsius = metric;
    a.units.millimeters = metric;
    a.units.millibars = metric;
    a.units.kph = kph;
    a.updateUnitStrings();
}

// Every optional sensor declared fitted, or none.
inline void declareAllSensors(bool present)
{
    App &a = app();
    a.sensors.soilTemp.fill(present);
    a.sensors.leafTemp.fill(present);
    a.sensors.soilMoisture.fill(present);
    a.sensors.leafWetness.fill(present);
    a.sensors.extraTemp.fill(present);
    a.sensors.uv = present;
    a.sensors.solar = present;
}

// The state a window test starts from and leaves behind: the process fresh (threads, reading
// stores, every field of app() with no hooks, the tick clock), every Window-menu item offering to
// show its window, and the US units with their labels. A test closes its windows before, while
// what they read is still set.
inline void resetWindowState()
{
    testsupport::resetProcessState();
    WindowMenu::instance().reset();
    chooseUnits(false, false);
}

inline Date at(int year, int month, int day, int hour, int minute)
{
    Date date;
    date.setYear(year);
    date.setMonth(month);
    date.setDay(day);
    date.setHour(hour);
    date.setMinute(minute);
    date.setSecond(0);
    return date;
}

inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Closes every shown top-level window and lets the closed ones go.
inline void closeShownWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->close();
    }
    flushDeletes();
}

// Texts of the message boxes now open, after the posted ones have opened.
inline QStringList openMessages()
{
    QCoreApplication::processEvents();
    QStringList texts;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            texts << box->text();
    }
    return texts;
}

inline void closeMessages()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            box->close();
    }
    flushDeletes();
}

// Hears the announcements to the open window of one kind in its place, hands each on to the
// window and then tells the test, which so sees the window's state after each step.
class WindowSpy : public WindowObserver
{
public:
    using After = std::function<void(const QString &event, bool value)>;
    explicit WindowSpy(After after) : m_after(std::move(after)) { }

    // The window of this kind must be open.
    void attach(WindowKind kind) { m_window = app().windows().interpose(kind, this); }

    void readingPollBusy() override { pass(&WindowObserver::readingPollBusy, "readingPollBusy"); }
    void readingStored() override { pass(&WindowObserver::readingStored, "readingStored"); }
    void highLowsPollBusy() override
    {
        pass(&WindowObserver::highLowsPollBusy, "highLowsPollBusy");
    }
    void highLowsStored() override { pass(&WindowObserver::highLowsStored, "highLowsStored"); }
    void lampBusy(bool busy) override { pass(&WindowObserver::lampBusy, "lampBusy", busy); }
    void pollsStarting(bool on) override
    {
        pass(&WindowObserver::pollsStarting, "pollsStarting", on);
    }
    void exportBusy(bool busy) override { pass(&WindowObserver::exportBusy, "exportBusy", busy); }
    void consoleFound(bool found) override
    {
        pass(&WindowObserver::consoleFound, "consoleFound", found);
    }

private:
    void pass(void (WindowObserver::*event)(), const char *name)
    {
        if (m_window)
            (m_window->*event)();
        m_after(QString::fromLatin1(name), true);
    }
    void pass(void (WindowObserver::*event)(bool), const char *name, bool value)
    {
        if (m_window)
            (m_window->*event)(value);
        m_after(QString::fromLatin1(name), value);
    }

    After m_after;
    WindowObserver *m_window = nullptr;
};

} // namespace windowtest
