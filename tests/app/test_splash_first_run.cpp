// The first-run window that the splash's start-up step shows: its controls, the preference its
// check box clears on closing, the settings sheet and the web page its buttons open.

#include "app.h"
#include "first_run_window.h"
#include "main_window.h"
#include "menu_bar.h"
#include "plist.h"
#include "process_state.h"
#include "settings_model.h"
#include "splash_window.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Receives the addresses the program asks the desktop to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every address passed to open, in the order received.
    QList<QUrl> opened;
public slots:
    // This must be a slot because setUrlHandler calls it by name; the Q_OBJECT class needs the moc
    // file included at the end.
    void open(const QUrl &url) { opened << url; }
};

class FirstRunTest : public ::testing::Test
{
protected:
    // Each test gets a reset process and its own empty preferences file. Settings is marked closed
    // so the Show Preferences button starts from a closed sheet.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        testsupport::resetProcessState();
        prefs = std::make_unique<plist>(folder.filePath(QStringLiteral("prefs.plist")));
        app().myPrefs = prefs.get();
        app().windows().markClosed(WindowKind::Settings);
        MenuBar1::install([] {});
    }
    void TearDown() override
    {
        // An opener set by a test captures that test's local list by reference, so it is cleared
        // before the list could be reached after the test ends.
        MenuBar1::setPreferencesOpener(nullptr);
        windowtest::closeShownWindows();
        testsupport::resetProcessState();
    }

    // A missing key reads as true, so an untouched file still counts as a first run.
    bool storedFirstRun() { return prefs->root->GetBoolean(QStringLiteral("FirstRun"), true); }

    template<class T>
    static T *control(firstRun *window, const char *name)
    {
        // Looks a control up by its object name; the result is null if no child of type T has that
        // name.
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    QTemporaryDir folder;
    std::unique_ptr<plist> prefs;
};

TEST_F(FirstRunTest, ControlsSitAtTheirPlacesWithTheirTexts)
{
    // instance() yields a window even though no start-up step has run.
    firstRun *window = firstRun::instance();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QLatin1String("Welcome to Cirrulon"));
    EXPECT_EQ(window->size(), QSize(600, 511));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    struct Row
    {
        const char *name;
        QRect place;
        // The tips label and the separators have no text to compare, so their text is null.
        const char *text; // null: not compared
    };
    const Row rows[] = {
        {"StaticText1",
         {20, 14, 560, 49},
         "Welcome to Cirrulon!\nHere are a few tips to help you get started."},
        {"StaticText2", {20, 75, 383, 250}, nullptr},
        {"PushButton1", {422, 190, 158, 20}, "Show Preferences"},
        {"cbox_dontshowagain", {20, 471, 451, 20}, "Don't show this again"},
        {"PushButton2", {422, 417, 158, 20}, "Go To Website"},
        {"StaticText3", {20, 417, 390, 20}, "For more information visit the Pelorant website."},
        {"StaticText4",
         {20, 337, 383, 68},
         "Be sure to check out the items in the Window menu, there are several different "
         "windows that you can view."},
        {"Separator1", {20, 58, 560, 7}, nullptr},
        {"Separator2", {20, 318, 560, 7}, nullptr},
        {"Separator3", {20, 398, 560, 7}, nullptr},
        {"Separator4", {20, 449, 560, 7}, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget *widget = control<QWidget>(window, row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), row.place);
        if (!row.text)
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            EXPECT_EQ(label->text(), QString::fromUtf8(row.text));
        } else {
            // Separators never reach here because their text is null, so each widget with a text
            // is a label or a button.
            EXPECT_EQ(qobject_cast<QAbstractButton *>(widget)->text(), QString::fromUtf8(row.text));
        }
    }
    const QString tips = control<QLabel>(window, "StaticText2")->text();
    // The tips are four paragraphs separated by blank lines. Only their ends are compared, so the
    // wording in between can change.
    const QStringList paragraphs = tips.split(QStringLiteral("\n\n"));
    ASSERT_EQ(paragraphs.size(), 4);
    EXPECT_TRUE(paragraphs[0].startsWith(QLatin1String("First you need to connect")));
    EXPECT_EQ(paragraphs[1],
              QLatin1String("Use the 'Test' button to verify your connection settings."));
    EXPECT_TRUE(paragraphs[2].endsWith(QLatin1String("won't be good enough.")));
    EXPECT_TRUE(paragraphs[3].endsWith(QLatin1String("you're ready to go.")));
    EXPECT_FALSE(control<QCheckBox>(window, "cbox_dontshowagain")->isChecked());
}

TEST_F(FirstRunTest, ClosingWithTheBoxTickedClearsFirstRun)
{
    struct Row
    {
        const char *name;
        // Only the box's state at the close decides the stored value; "ticked then unticked" ends
        // unticked, so FirstRun stays true.
        std::vector<bool> ticks; // the box's states before the close, in order
        bool firstRunAfter;
    };
    const Row rows[] = {
        {"left unticked", {}, true},
        {"ticked", {true}, false},
        {"ticked then unticked", {true, false}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Resetting FirstRun to true each round keeps one row's close from deciding the next row's
        // start.
        settingsModel::setFirstRun(true);
        firstRun *window = firstRun::instance();
        for (bool tick : row.ticks) {
            control<QCheckBox>(window, "cbox_dontshowagain")->setChecked(tick);
            // Nothing changes before the close.
            EXPECT_TRUE(storedFirstRun());
        }
        window->close();
        // Flushing deferred deletes lets existing() report the closed window as gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(firstRun::existing(), nullptr);
        EXPECT_EQ(storedFirstRun(), row.firstRunAfter);
    }
}

TEST_F(FirstRunTest, ShowPreferencesOpensTheSheetOverTheMainMonitor)
{
    QList<std::pair<QWidget *, bool>> calls;
    // The opener only records the parent and the main-window flag it is given, instead of opening
    // a sheet.
    MenuBar1::setPreferencesOpener([&](QWidget *parent, bool wasMainOpen) {
        calls.append({parent, wasMainOpen});
    });
    firstRun *window = firstRun::instance();
    control<QAbstractButton>(window, "PushButton1")->click();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_NE(mainWindow::existing(), nullptr);
    // The button opens the main monitor first and passes it as the sheet's parent.
    EXPECT_EQ(calls[0].first, mainWindow::existing());
    // The sheet closes the monitor again, as the Preferences command's does.
    EXPECT_FALSE(calls[0].second);
    // The first-run window stays open behind the sheet.
    EXPECT_EQ(firstRun::existing(), window);

    // A sheet already open keeps what it remembered and comes to the front with its monitor.
    app().windows().markOpen(WindowKind::Settings);
    control<QAbstractButton>(window, "PushButton1")->click();
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(FirstRunTest, GoToWebsiteOpensTheMakersPage)
{
    UrlRecorder recorder;
    // Every https address the program opens goes to the recorder's open slot instead of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    firstRun *window = firstRun::instance();
    control<QAbstractButton>(window, "PushButton2")->click();
    // Unsetting before the asserts means a failed ASSERT cannot leave the handler aimed at the
    // recorder after it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], firstRun::websiteAddress());
    EXPECT_EQ(firstRun::existing(), window);
}

TEST_F(FirstRunTest, SplashShowsItOnlyWhileFirstRunIsTrue)
{
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        settingsModel::setFirstRun(stored);
        splash::showAtStartup();
        // The step is called directly instead of waiting for the timer.
        splash::existing()->Timer1_Action();
        EXPECT_EQ(firstRun::existing() != nullptr, stored);
        EXPECT_NE(mainWindow::existing(), nullptr);
        // Closing everything between rounds lets the second round open a fresh splash and main
        // monitor.
        windowtest::closeShownWindows();
    }
}

TEST_F(FirstRunTest, TheFirstStartShowsItUntilTurnedOffAndTheFileKeepsTheKey)
{
    // The path is kept so the same file can be reopened later, as at a new start.
    const QString path = prefs->savePath;
    // One start-up: show the splash, run its step at once, and report whether the first-run window
    // came up.
    const auto startupStep = [] {
        splash::showAtStartup();
        splash::existing()->Timer1_Action();
        return firstRun::existing() != nullptr;
    };

    // A file without the key: the window shows, and the key enters the tree, true, at the step.
    EXPECT_FALSE(prefs->root->Exists(QStringLiteral("FirstRun")));
    ASSERT_TRUE(startupStep());
    EXPECT_TRUE(prefs->root->Exists(QStringLiteral("FirstRun")));
    EXPECT_TRUE(storedFirstRun());
    // Closed without the tick it shows again at the next start.
    windowtest::closeShownWindows();
    EXPECT_TRUE(startupStep());
    firstRun *window = firstRun::existing();
    control<QCheckBox>(window, "cbox_dontshowagain")->setChecked(true);
    // Closing with the box ticked sets FirstRun to false in the tree, and Save then writes it to
    // the file.
    windowtest::closeShownWindows();
    prefs->Save();
    ASSERT_FALSE(prefs->error) << prefs->errorMessage.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected text includes tab indents and a newline after each element, so it follows the
    // writer's exact layout.
    EXPECT_TRUE(file.readAll().contains("\t<key>FirstRun</key>\n\t<false/>\n"));
    file.close();

    // The next start reads the file: no window, and the key stays as it is.
    prefs = std::make_unique<plist>(path);
    app().myPrefs = prefs.get();
    EXPECT_FALSE(startupStep());
    EXPECT_FALSE(storedFirstRun());
    windowtest::closeShownWindows();

    // Without preferences nothing shows, and turning it off changes nothing.
    app().myPrefs = nullptr;
    EXPECT_FALSE(settingsModel::firstRun());
    settingsModel::setFirstRun(false);
    EXPECT_FALSE(startupStep());
    windowtest::closeShownWindows();
}

} // namespace

#include "test_splash_first_run.moc"
