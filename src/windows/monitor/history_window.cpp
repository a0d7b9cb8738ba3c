#include "history_window.h"

#include "debug_log.h"

#include "app.h"
#include "cached_row_tree.h"
#include "control_placer.h"
#include "number_format.h"
#include "shared_window.h"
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
#include <QScopedValueRollback>
#include <QStyle>
#include <QTreeWidget>

#include <array>

namespace {

constexpr int kWidth = 734;
constexpr int kHeight = 555;
constexpr int kListTop = 3;
// Room below the list for the caption.
constexpr int kListBottomMargin = kHeight - kListTop - 528;
constexpr int kCaptionHeight = 20;
constexpr int kCaptionWidth = 352;
constexpr int kHeadingPixels = 10;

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

template<>
QWidget *sharedWindow<WindowKind::historyWindow>(WindowReach reach)
{
    return reachSharedInstance<historyWindow>(reach);
}

historyWindow::historyWindow() : DisplayWindow(WindowKind::historyWindow)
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
    lbox_archive = new CachedRowTree(w);
    lbox_archive->setObjectName(QStringLiteral("lbox_archive"));
    lbox_archive->setColumnCount(kColumns);
    lbox_archive->setHeaderHidden(false);
    lbox_archive->setRootIsDecorated(false);
    lbox_archive->setItemsExpandable(false);
    // Every row is one line of the same font: the list then measures one row instead of each
    // row's cells whenever a poll changes or re-sorts it.
    lbox_archive->setUniformRowHeights(true);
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
    connect(header, &QHeaderView::sectionResized, this, &historyWindow::sectionResized);

    StaticText1 = p.label(w, QStringLiteral("StaticText1"), QStringLiteral("Last 50 readings."), 0,
                          0, kCaptionWidth, kCaptionHeight, ControlPlacer::kSystemSize);
    // The headings never change: set once, each with its full text as a tip too, for a column the
    // user made too narrow even for its heading's lines.
    // At the design width most headings are wider than their columns: they break onto two or
    // three lines, in a heading font a little smaller than the rows' so that each word fits its
    // column.
    auto *list = static_cast<CachedRowTree *>(lbox_archive);
    QFont headingFont = header->font();
    headingFont.setPixelSize(kHeadingPixels);
    header->setFont(headingFont);
    list->setWrappedHeadings(true);
    const QStringList titles = headings();
    lbox_archive->setHeaderLabels(titles);
    for (int c = 0; c < titles.size(); ++c)
        lbox_archive->headerItem()->setToolTip(c, titles.at(c));
    layOutControls();
    w->installEventFilter(this);
}

void historyWindow::layOutControls()
{
    const QSize area = content()->size();
    lbox_archive->setGeometry(0, kListTop, area.width(),
                              qMax(0, area.height() - kListTop - kListBottomMargin));
    // A wider or narrower window shares its width out again until the user has set a width.
    if (m_columnsSized && !m_userSizedColumns)
        sizeColumns();
    StaticText1->setGeometry(0, area.height() - kCaptionHeight, kCaptionWidth, kCaptionHeight);
}

bool historyWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == content() && event->type() == QEvent::Resize)
        layOutControls();
    return DisplayWindow::eventFilter(watched, event);
}

void historyWindow::changeEvent(QEvent *event)
{
    // The list's colours differ between an active and an inactive window, so the list, nearly the
    // whole window, is drawn again whenever the window is activated or deactivated. Drawn with the
    // rest of the window, it goes to the display straight from the window's image; drawn alone, it
    // would first be copied into an upload buffer that the display connection keeps at its
    // largest size for as long as the window lives (1.5 MB).
    if (event->type() == QEvent::ActivationChange)
        update();
    DisplayWindow::changeEvent(event);
}

void historyWindow::Event_Open()
{
    qCDebug(lcWindows).noquote() << QStringLiteral("History Window Opening");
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
    qCDebug(lcWindows).noquote() << QStringLiteral("historyWindow: refreshHistory");
    QPointer<historyWindow> self(this);
    // Only the stored pointers are taken under the lock; the readings never change once stored,
    // so the rows are built after it is released and nothing waits while it is held.
    const std::array<weatherMod::WeatherReading, weatherMod::kHistorySlots> ring
        = weatherMod::historyReadings();
    if (!self)
        return;

    const DisplayUnits units = DisplayUnits::fromApp();
    const bool unitsChanged = units.celsius != m_shownUnits.celsius
        || units.millimeters != m_shownUnits.millimeters
        || units.millibars != m_shownUnits.millibars || units.kph != m_shownUnits.kph
        || units.temp != m_shownUnits.temp || units.rain != m_shownUnits.rain
        || units.speed != m_shownUnits.speed || units.pressure != m_shownUnits.pressure;
    m_shownUnits = units;

    // Each slot keeps its row from one poll to the next: a poll replaces one slot, so only that
    // row's cells change and the list repaints and re-sorts no more than it must.
    bool changed = false;
    for (std::size_t slot = 0; slot < ring.size(); ++slot) {
        const weatherMod::WeatherReading &reading = ring[slot];
        QTreeWidgetItem *&row = m_rows[slot];
        if (!reading) {
            if (row) {
                delete row;
                row = nullptr;
                changed = true;
            }
            m_shown[slot].reset();
            continue;
        }
        if (row && m_shown[slot] == reading && !unitsChanged)
            continue;
        m_shown[slot] = reading;
        const QStringList texts = rowTexts(*reading, units);
        if (!row) {
            row = new HistoryRow(texts);
            lbox_archive->addTopLevelItem(row);
        } else {
            for (int c = 0; c < texts.size(); ++c)
                row->setText(c, texts.at(c));
        }
        changed = true;
    }
    if (!m_columnsSized || (unitsChanged && !m_userSizedColumns))
        sizeColumns();
    if (changed)
        lbox_archive->sortItems(ColumnToSort, lbox_archive->header()->sortIndicatorOrder());
}

int historyWindow::cellWidth(const QString &text) const
{
    // The view's own margin either side of a cell's text, and a little air between columns.
    const int margin = 2 * (lbox_archive->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    return lbox_archive->fontMetrics().horizontalAdvance(text) + margin + 4;
}

int historyWindow::captureColumnWidth() const
{
    // The widest capture time there can be, so a list opened before the first reading is still
    // wide enough for every later one.
    const QString widest = QStringLiteral("0000-00-00 00:00:00");
    const int margin = 2 * lbox_archive->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    int width = lbox_archive->fontMetrics().horizontalAdvance(widest) + margin;
    width = qMax(width, static_cast<const QAbstractItemView *>(lbox_archive)->sizeHintForColumn(0));
    return qMax(width, lbox_archive->header()->sectionSizeHint(0));
}

void historyWindow::sizeColumns()
{
    m_columnsSized = true;
    const QScopedValueRollback<bool> sizing(m_sizingColumns, true);
    QHeaderView *header = lbox_archive->header();
    // The widest text each column can hold, so that no later reading is cut short: temperatures
    // from -40.0 to 150.0, the trend's longest name, a millibar pressure's nine significant
    // digits.
    std::array<int, kColumns> needed{};
    needed[0] = captureColumnWidth();
    const QStringList widest
        = {QString(),
           QStringLiteral("000.0"),
           QStringLiteral("100"),
           QStringLiteral("000.0"),
           QStringLiteral("100"),
           QStringLiteral("000"),
           QStringLiteral("000"),
           QStringLiteral("000"),
           QStringLiteral("00.00"),
           m_shownUnits.millibars ? QStringLiteral("0000.00000") : QStringLiteral("00.000"),
           QStringLiteral("Falling Rapidly")};
    for (int c = 1; c < kColumns; ++c)
        needed[c] = cellWidth(widest.at(c));
    // The vertical bar is room the columns cannot use once the list holds its 50 rows.
    const int scrollBar = lbox_archive->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int room = lbox_archive->width() - 2 * lbox_archive->frameWidth() - scrollBar - needed[0];
    // The capture column and any column whose text would not fit an equal share take their
    // text's width; the others share what is left equally.
    std::array<bool, kColumns> ownWidth{};
    ownWidth[0] = true;
    int sharing = kColumns - 1;
    for (bool settled = false; !settled && sharing > 0;) {
        settled = true;
        const int share = room / sharing;
        for (int c = 1; c < kColumns; ++c) {
            if (ownWidth[c] || needed[c] <= share)
                continue;
            ownWidth[c] = true;
            room -= needed[c];
            --sharing;
            settled = false;
        }
    }
    const int share = qMax(header->minimumSectionSize(), sharing > 0 ? room / sharing : 0);
    for (int c = 0; c < kColumns; ++c)
        header->resizeSection(c, ownWidth[c] ? needed[c] : share);
}

void historyWindow::sectionResized(int column)
{
    // The list stretches its last column to its edge by itself; any other width that changes
    // without the window setting it was dragged by the user.
    if (m_sizingColumns || column == kColumns - 1)
        return;
    m_userSizedColumns = true;
}

int historyWindow::columnWidth(int column) const
{
    return lbox_archive->header()->sectionSize(column);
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
