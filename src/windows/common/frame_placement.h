#pragma once

#include <QPoint>
#include <QSize>

#include <functional>

class QWidget;

// Where a window's frame goes, for a frame of the given size.
using FramePlace = std::function<QPoint(const QSize &frameSize)>;

// Places a top-level window that is not shown yet so that its frame, which the window manager
// adds, stands where `place` puts it. Until the window manager has framed the window its frame is
// unknown, and on X a window not yet shown is placed by its client area: the frame of `front`
// (the front window, or none) stands in for its own meanwhile. Once the window is first shown,
// framed, it goes where `place` puts its real frame, if it does not stand there already; moves
// after that, the user's, are left alone.
void placeByFrame(QWidget *window, const QSize &clientSize, const QWidget *front, FramePlace place);
