#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

#include <memory>

// A busy wheel's frames kept on the display's server: pixmaps and a child window of the wheel's
// top-level window whose background is the current frame, so the server repaints it on every step
// and every exposure by itself. The build picks the file behind the two functions: with the X
// client library busy_wheel_xcb.cpp, else busy_wheel_painted.cpp, where no display keeps frames.
class BusyWheelServerFrames
{
public:
    // Frames on the server for the top-level window `parent`, or null where its display cannot
    // keep them: the wheel paints itself then.
    static std::unique_ptr<BusyWheelServerFrames> open(WId parent);
    // Sends the steps queued by show() for every turning wheel in one write.
    static void flush();

    virtual ~BusyWheelServerFrames() = default;

    virtual WId parent() const = 0;
    virtual const QRect &rect() const = 0;
    virtual const QColor &ink() const = 0;
    virtual const QColor &background() const = 0;
    // Puts the frames on the server and the window at `rect` (device pixels in the parent). After
    // the turning wheel's frames comes one more, its idle blank.
    virtual void load(const QList<QImage> &frames, const QRect &rect, const QColor &ink,
                      const QColor &background)
        = 0;
    virtual void place(const QRect &rect) = 0;
    // Queues the switch to a step's frame, or to the blank past the last step; flush() sends it.
    virtual void show(int frame) = 0;
    virtual void setMapped(bool mapped) = 0;
};
