#pragma once

#include "window_kinds.h"

class QWidget;

// How the window of a kind is asked for: the open one only, or opened when none is.
enum class WindowReach { existing, open };

// The one window of a kind that has a Window-menu item: with WindowReach::open its shared instance
// (created, opened and shown when none is open), with WindowReach::existing the open one or null.
// The window's own source defines the specialisation for its kind, most simply as
// reachSharedInstance<ItsClass>(reach). The shell reaches every such kind through the rows of
// window_kinds.def, so a row whose window defines none fails to link.
template<WindowKind kind>
QWidget *sharedWindow(WindowReach reach);

#define CIRRULON_WINDOW_KIND(kind, ...) \
    template<> \
    QWidget *sharedWindow<WindowKind::kind>(WindowReach reach);
#include "window_kinds.def"

// A SharedInstance window class reached as sharedWindow asks.
template<class W>
QWidget *reachSharedInstance(WindowReach reach)
{
    if (reach == WindowReach::open)
        return W::instance();
    return W::existing();
}
