#pragma once

#include "app.h"
#include "date.h"
#include "weather_mod.h"
#include "window_menu.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

namespace windowtest {

// Unit choices as the settings window stores them, with their labels.
inline void chooseUnits(bool metric, bool kph)
{
    App &a = app();
    a.units_tempCelsius = metric;
    a.units_rainMillimeters = metric;
    a.units_pressureMB = metric;
    a.units_windKPH = kph;
    a.updateUnitStrings();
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

} // namespace windowtest
