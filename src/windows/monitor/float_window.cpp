#include "float_window.h"

#include "app.h"
#include "control_placer.h"
#include "number_format.h"
#include "shown_values.h"
#include "value_recipes.h"
#include "weather_mod.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScreen>

FloatWindow::FloatWindow(const FloatDesign &design)
    : DisplayWindow(design.identity), m_field(design.field)
{
    // A small utility frame with a close box and no title, above the windows of every
    // application. No menu bar: these windows answer no menu command.
    useCloseBoxOnly(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString());
    content()->setFixedSize(design.width, 24);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    ControlPlacer p(content());
    p.label(content(), QStringLiteral("StaticText1"), design.caption, 4, 2, design.captionWidth,
            20);
    m_value = p.label(content(), design.valueName, QString(), design.valueLeft, 2, 30, 20);
    for (QLabel *label : {content()->findChild<QLabel *>(QStringLiteral("StaticText1")), m_value}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    ControlPlacer::ownBackdrop(m_value);
    placeOverFrontWindow(design.centreOnScreen);
}

void FloatWindow::placeOverFrontWindow(bool onScreen)
{
    const QWidget *front = QApplication::activeWindow();
    QRect area;
    if (front && !onScreen)
        area = front->frameGeometry();
    else if (front && front->screen())
        area = front->screen()->availableGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    const QSize size = content()->size();
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void FloatWindow::Event_Open()
{
    markOpen();
    refreshTemp();
}

QString FloatWindow::temperatureText(float storedF, const DisplayUnits &units)
{
    const std::optional<float> shown = shownValues::temperature(storedF, units);
    if (!shown)
        return {};
    return Format(*shown, QStringLiteral("-##")) + units.temp;
}

void FloatWindow::refreshTemp()
{
    QPointer<FloatWindow> self(this);
    // The newest reading is read where it lies, so the lock is held until the text is set; the
    // store's writers never wait while they hold it, so the event loop finds it free.
    SemaphoreLock lock(app().arrayInUse);
    if (!self || !weatherMod::NewestWeather)
        return;
    m_value->setText(
        temperatureText((*weatherMod::NewestWeather).*m_field, DisplayUnits::fromApp()));
    ControlPlacer::fitText(m_value, content());
}
