#pragma once

#include <QPointer>

// The one window of a class. instance() creates it when none is open, runs its Event_Open and
// shows it; existing() never creates one. A window that has accepted its close no longer counts,
// although Qt destroys it only at the next turn of the event loop.
template<class W>
class SharedInstance
{
public:
    static W *existing()
    {
        W *window = slot().data();
        if (window && window->isClosed())
            return nullptr;
        return window;
    }

    static W *instance()
    {
        if (W *window = existing())
            return window;
        auto *window = new W;
        slot() = window;
        QPointer<W> opened(window);
        window->Event_Open();
        if (opened)
            opened->show();
        return opened.data();
    }

private:
    static QPointer<W> &slot()
    {
        static QPointer<W> window;
        return window;
    }
};
