#pragma once

#include "app.h"
#include "window_registry.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

// A stand-in for an open window of one kind: it registers as open and writes what it hears into
// a shared list, in the words of the window's own calls ("mainWindow.refreshing True"), so a test
// reads the order in which the open windows heard the news. Leaves the registry when it goes.
class RecordingWindow : public WindowObserver
{
public:
    RecordingWindow(WindowKind kind, QStringList &calls) : m_kind(kind), m_calls(calls) { }
    // Closing on destruction keeps the registry from holding this object's address after it is
    // gone.
    ~RecordingWindow() override { close(); }
    // Copying is refused because the registry knows each window by its address.
    RecordingWindow(const RecordingWindow &) = delete;
    RecordingWindow &operator=(const RecordingWindow &) = delete;

    void open() { app().windows().markOpen(m_kind, this); }
    void close() { app().windows().markClosed(m_kind, this); }

    void readingPollBusy() override
    {
        if (m_kind == WindowKind::mainMonitor)
            record("mainWindow.refreshing", true);
    }
    void readingStored() override
    {
        // The main monitor writes two lines, "mainWindow.updateDisplay" followed by
        // "mainWindow.refreshing False".
        switch (m_kind) {
        case WindowKind::mainMonitor:
            m_calls << QStringLiteral("mainWindow.updateDisplay");
            record("mainWindow.refreshing", false);
            break;
        case WindowKind::floatInside:
            m_calls << QStringLiteral("float_inside.refreshTemp");
            break;
        case WindowKind::floatOutside:
            m_calls << QStringLiteral("float_outside.refreshTemp");
            break;
        case WindowKind::extendedMonitor:
            m_calls << QStringLiteral("extendedWindow.updateDisplay");
            break;
        case WindowKind::CompactDisplay:
            m_calls << QStringLiteral("compactWindow.updateDisplay");
            break;
        case WindowKind::historyWindow:
            m_calls << QStringLiteral("historyWindow.refreshHistory");
            break;
        default:
            break;
        }
    }
    void highLowsPollBusy() override
    {
        if (m_kind == WindowKind::HighLows)
            record("highlowWindow.refreshing", true);
    }
    void highLowsStored() override
    {
        // Here the refreshing line comes before the update, the reverse of the main monitor's
        // order.
        if (m_kind == WindowKind::HighLows) {
            record("highlowWindow.refreshing", false);
            m_calls << QStringLiteral("highlowWindow.updateDisplay");
        } else if (m_kind == WindowKind::highLowDrawer) {
            m_calls << QStringLiteral("highlowDrawer.refreshHighLowDrawer");
        }
    }
    void lampBusy(bool busy) override
    {
        if (m_kind == WindowKind::LightControl)
            record("lightWindow.Refreshing", busy);
    }
    void pollsStarting(bool starting) override
    {
        if (m_kind == WindowKind::LightControl)
            record("lightWindow.ButtonEnabler", !starting);
    }
    void exportBusy(bool busy) override
    {
        if (m_kind == WindowKind::mainMonitor)
            record("mainWindow.exporting", busy);
    }
    void consoleFound(bool found) override
    {
        switch (m_kind) {
        case WindowKind::mainMonitor:
            record("mainWindow.ButtonEnabler", found);
            break;
        case WindowKind::HighLows:
            record("highlowWindow.ButtonEnabler", found);
            break;
        case WindowKind::LightControl:
            record("lightWindow.ButtonEnabler", found);
            break;
        default:
            break;
        }
    }

private:
    // For example, record("mainWindow.exporting", true) appends "mainWindow.exporting True".
    void record(const char *call, bool value)
    {
        m_calls << QString::fromLatin1(call)
                + (value ? QStringLiteral(" True") : QStringLiteral(" False"));
    }

    WindowKind m_kind;
    QStringList &m_calls;
};

// One recording stand-in per kind, all closed until a test opens them.
class RecordingWindows
{
public:
    explicit RecordingWindows(QStringList &calls)
    {
        // Each index below kWindowKindCount is cast to its kind, and operator[] casts back the
        // same way, so slot i always holds kind i.
        for (std::size_t i = 0; i < kWindowKindCount; ++i)
            m_windows[i] = std::make_unique<RecordingWindow>(static_cast<WindowKind>(i), calls);
    }
    RecordingWindow &operator[](WindowKind kind)
    {
        return *m_windows[static_cast<std::size_t>(kind)];
    }
    void open(WindowKind kind) { (*this)[kind].open(); }
    void close(WindowKind kind) { (*this)[kind].close(); }
    void closeAll()
    {
        for (auto &window : m_windows)
            window->close();
    }

private:
    std::array<std::unique_ptr<RecordingWindow>, kWindowKindCount> m_windows;
};
