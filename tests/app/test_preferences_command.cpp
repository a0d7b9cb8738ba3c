// The Preferences command with the menu bar as the program installs it: the real settings sheet
// opens over the main monitor, and cancelling it closes a main monitor that was not open before.
#include "app.h"
#include "main_window.h"
#include "menu_bar.h"
#include "plist.h"
#include "settings.h"
#include "test_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

TEST(PreferencesCommand, OpensTheSettingsSheetOverTheMainMonitor)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    plist prefs(config.filePath(QStringLiteral("com.Pelorant.cirrulon.plist")));
    app().myPrefs = &prefs;
    MenuBar1::install([] {});

    ASSERT_FALSE(app().isOpen_mainMonitor());
    MenuBar1::instance()._Preferences_Action();

    settings *sheet = settings::existing();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([sheet] { return sheet->isVisible(); }));
    EXPECT_TRUE(app().isOpen_Settings());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    mainWindow *monitor = mainWindow::existing();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(sheet->parentWidget(), monitor);
    EXPECT_FALSE(sheet->wasMainOpen);

    auto *cancel = sheet->findChild<QPushButton *>(QStringLiteral("btn_cancel"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(waitUntil([] { return !app().isOpen_Settings() && !app().isOpen_mainMonitor(); }));
    app().myPrefs = nullptr;
}

} // namespace
