#pragma once

#include "shared_instance.h"
#include "shown_values.h"
#include "window_registry.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class HighLowItem;
class QSizeGrip;
class QTreeWidget;

// "Full Highs and Lows": every field of the newest highs-and-lows record in a two-column list. It
// sits flush against the right edge of the highs-and-lows window (the left edge where the screen
// has no room on the right) and follows that window's moves
// and resizes. Only that window shows, hides and closes it.
class highlowDrawer : public QWidget, public WindowObserver, public SharedInstance<highlowDrawer>
{
    Q_OBJECT
public:
    ~highlowDrawer() override;
    // Refreshed by the poll also while its window is closed.
    void highLowsStored() override { refreshHighLowDrawer(); }

    void Event_Open();
    // Replaces every row from the newest record; with none, only the headings remain.
    void refreshHighLowDrawer();

    // Ends the drawer for good, as its window closes.
    void closeFromWindow();
    bool isClosed() const { return m_closed; }

    // Where the drawer goes beside `window`: its top-left corner in screen coordinates.
    static QPoint dockPosition(const QWidget *window);
    static QPoint dockPosition(const QWidget *window, int drawerWidth);
    // The same from the window's frame and client top, the drawer's width and the screen's
    // available area: the right side when it has room, else the side with more room.
    static QPoint dockPosition(const QRect &windowFrame, int clientTop, int drawerWidth,
                               const QRect &available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class SharedInstance<highlowDrawer>;
    highlowDrawer();
    void CreateControls();
    void attachTo(QWidget *window);
    void followWindow();
    bool rowsInTableOrder(const QStringList &captions) const;

    QTreeWidget *lbox_highlows = nullptr;
    QSizeGrip *m_grip = nullptr;
    QPointer<QWidget> m_window;
    bool m_closed = false;
    bool m_fieldSized = false;
    // The record and units the values were last built from.
    std::shared_ptr<const HighLowItem> m_shownRecord;
    DisplayUnits m_shownUnits;
    QStringList m_shownCaptions;
};
