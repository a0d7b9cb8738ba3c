#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class BusyWheel;
class PictureCanvas;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

// Builds a window's controls at their design positions, given in the coordinates of the window's
// client area whatever box a control sits in. Each control is named as the design names it. Text
// sizes are in pixels; 0 keeps the system's default size.
class ControlPlacer
{
public:
    explicit ControlPlacer(QWidget *root) : m_root(root) { }

    static constexpr int kSystemSize = 0;

    QGroupBox *groupBox(QWidget *parent, const QString &name, const QString &caption, int left,
                        int top, int width, int height, int textSize = kSystemSize);
    // A one-line label, plain text (no markup is ever interpreted), left-aligned.
    QLabel *label(QWidget *parent, const QString &name, const QString &text, int left, int top,
                  int width, int height, int textSize = 12);
    QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int left,
                        int top, int width, int height, int textSize = 12);
    // A hidden wheel, shown while its window is busy.
    BusyWheel *busyWheel(QWidget *parent, const QString &name, int left, int top);
    // A wheel that stays shown, idle: for one its window sets turning and idle at every poll.
    BusyWheel *idleWheel(QWidget *parent, const QString &name, int left, int top);
    PictureCanvas *canvas(QWidget *parent, const QString &name, int left, int top, int width,
                          int height);

    // Widens a value label whose text does not fit, never below its design width and never
    // shrinking while the window lives, and widens `root` by as much as its widest grown label
    // grew, so the window keeps its design size until a reading needs more.
    static void fitText(QLabel *label, QWidget *root);

    // A value label whose text changes with each reading paints what lies under it itself (the
    // window, its boxes and captions, drawn once without the label), so that a new text repaints
    // the label alone rather than the boxes, captions and window behind it. Where a control whose
    // look changes reaches under it the label stays transparent; it looks the same either way.
    static void ownBackdrop(QLabel *label);
    template<typename Labels>
    static void ownBackdrops(const Labels &labels)
    {
        for (QLabel *label : labels)
            ownBackdrop(label);
    }

    // The position of a control in the root's coordinates.
    static QRect windowRect(const QWidget *control, const QWidget *root);

private:
    void place(QWidget *control, QWidget *parent, const QString &name, int left, int top, int width,
               int height);

    QWidget *m_root;
};
