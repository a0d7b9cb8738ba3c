#include "history_window.h"

#include "app.h"
#include "control_placer.h"
#include "fiber_semaphore.h"
#include "number_format.h"
#include "shown_values.h"
#include "value_recipes.h"
#include "weather_mod.h"
#include "weather_texts.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>

#include <array>

namespace {

WindowIdentity historyIdentity()
{
    return {WindowKind::historyWindow, QStringLiteral("menu_window_showHistory"),
            QStringLiteral("Hide History"), QStringLiteral("Show History")};
}

constexpr int kWidth = 734;
constexpr int kHeight = 555;
constexpr int kListTop = 3;
// Room below the list for the caption.
constexpr int kListBottomMargin = kHeight - kListTop - 528;
constexpr int kCaptionHeight = 20;
constexpr int kCaptionWidth = 352;

bool isTextColumn(int column)
{
    return column == 0 || column == historyWindow::kColumns - 1;
}

// A row that orders by the column the list sorts by.
class HistoryRow : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return historyWindow::cellLess(column, text(column), other.text(column));
    }
};

} // namespace

historyWindow::historyWindow() : DisplayWindow(historyIdentity())
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    Layout(QStringLiteral("History"), kWidth, kHeight);
    // Unlike the other monitors the history window is resizable; the list follows its edges.
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    content()->setMinimumSize(64, 64);
    content()->setMaximumSize(32000, 32000);
    const int barHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    resize(kWidth, kHeight + barHeight);
    CreateControls();
    AddMenuHandlers();
}

void historyWindow::CreateControls()
{
    QWidget *w = content();
    ControlPlacer p(w);
    lbox_archive = new QTreeWidget(w);
    lbox_archive->setObjectName(QStringLiteral("lbox_archive"));
    lbox_archive->setColumnCount(kColumns);
    lbox_archive->setHeaderHidden(false);
    lbox_archive->setRootIsDecorated(false);
    lbox_archive->setItemsExpandable(false);
    lbox_archive->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbox_archive->setDragDropMode(QAbstractItemView::NoDragDrop);
    lbox_archive->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbox_archive->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView *header = lbox_archive->header();
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The window sorts, not the view: a click on a heading reaches lbox_archive_SortColumn first.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(ColumnToSort, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &historyWindow::headingClicked);

    StaticText1 = p.label(w, QStringLiteral("StaticText1"), QStringLiteral("Last 50 readings."), 0,
                          0, kCaptionWidth, kCaptionHeight, ControlPlacer::kSystemSize);
    layOutControls();
    w->installEventFilter(this);
}

void historyWindow::layOutControls()
{
    const QSize area = content()->size();
    lbox_archive->setGeometry(0, kListTop, area.width(),
                              qMax(0, area.height() - kListTop - kListBottomMargin));
    StaticText1->setGeometry(0, area.height() - kCaptionHeight, kCaptionWidth, kCaptionHeight);
}

bool historyWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == content() && event->type() == QEvent::Resize)
        layOutControls();
    return DisplayWindow::eventFilter(watched, event);
}

void historyWindow::Event_Open()
{
    app().dbgOut(QStringLiteral("History Window Opening"));
    markOpen();
    refreshHistory();
}

QStringList historyWindow::headings()
{
    return QStringLiteral("Capture\tInside Temp\tInside Humidity\tOutside Temp\tOutside "
                          "Humidity\tWind Speed\tWind Speed (10min avg)\tWind Direction\tRain "
                          "Rate\tBarometric Pressure\tBarometric Trend")
        .split(QLatin1Char('\t'));
}

QStringList historyWindow::rowTexts(const WeatherItem &r, const DisplayUnits &units)
{
    // Wind speeds and the rain rate are shown in the console's own units whatever the user chose.
    const DisplayUnits asStored;
    const auto temperature = [&units](float storedF) {
        const std::optional<float> shown = shownValues::temperature(storedF, units);
        return shown ? Format(*shown, QStringLiteral("-##.0")) : QString();
    };
    const auto whole = [](std::optional<int> shown) { return shown ? Str(*shown) : QString(); };
    const auto speed = [&asStored](int mph) {
        const std::optional<float> shown = shownValues::windSpeed(mph, asStored);
        return shown ? Str(static_cast<int>(*shown)) : QString();
    };
    const std::optional<float> rainRate = shownValues::rainRate(r.Rain_Rate, asStored);
    const std::optional<float> pressure = shownValues::pressure(r.BarometricPressure, units);
    return {
        r.TimeStamp.SQLDateTime(),
        temperature(r.Temp_Inside),
        whole(shownValues::sensorByte(r.Humidity_Inside)),
        temperature(r.Temp_Outside),
        whole(shownValues::sensorByte(r.Humidity_Outside)),
        speed(r.Wind_Speed),
        speed(r.Wind_Speed_Avg),
        whole(shownValues::windDirection(r.Wind_Direction)),
        rainRate ? Str(*rainRate) : QString(),
        pressure ? Str(*pressure) : QString(),
        weatherMod::BaroTrendToString(r.BarometricTrend),
    };
}

bool historyWindow::cellLess(int column, const QString &left, const QString &right)
{
    if (isTextColumn(column))
        return left < right;
    if (left.isEmpty() || right.isEmpty())
        return left.isEmpty() && !right.isEmpty();
    return Val(left) < Val(right);
}

void historyWindow::refreshHistory()
{
    app().dbgOut(QStringLiteral("historyWindow: refreshHistory"));
    QPointer<historyWindow> self(this);
    std::array<weatherMod::WeatherReading, weatherMod::kHistorySlots> ring;
    {
        // Only the stored pointers are taken under the lock; the readings never change once
        // stored, so the rows are built after it is released and nothing waits while it is held.
        SemaphoreLock lock(app().historyArrayInUse);
        ring = weatherMod::WeatherHistoryArray;
    }
    if (!self)
        return;

    lbox_archive->clear();
    lbox_archive->setHeaderLabels(headings());
    const DisplayUnits units = DisplayUnits::fromApp();
    QList<QTreeWidgetItem *> rows;
    for (const weatherMod::WeatherReading &reading : ring) {
        if (reading)
            rows << new HistoryRow(rowTexts(*reading, units));
    }
    lbox_archive->addTopLevelItems(rows);
    lbox_archive->sortItems(ColumnToSort, lbox_archive->header()->sortIndicatorOrder());
}

bool historyWindow::lbox_archive_SortColumn(int column)
{
    ColumnToSort = column;
    return false;
}

void historyWindow::headingClicked(int column, Qt::SortOrder order)
{
    if (lbox_archive_SortColumn(column))
        return;
    lbox_archive->sortItems(column, order);
}
