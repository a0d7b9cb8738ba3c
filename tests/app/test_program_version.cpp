// The program's one version: the project's, made the application's by the same call that main
// makes, and shown by the About box.

#include "app.h"
#include "menu_bar.h"
#include "plist.h"
#include "program_version.h"
#include "splash_window.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ProgramVersion, VersionTextsMakeAReleaseRecord)
{
    struct Row
    {
        const char *text;
        int major, minor, bug, nonRelease;
        const char *longVersion;
    } rows[] = {
        {"1.0.0", 1, 0, 0, 0, "Cirrulon 1.0.0"},
        {"2.1.3.4", 2, 1, 3, 4, "Cirrulon 2.1.3.4"},
        {"3", 3, 0, 0, 0, "Cirrulon 3"},
    };
    for (const Row &row : rows) {
        const VersionRecord record = versionRecordFor(QString::fromLatin1(row.text));
        EXPECT_EQ(record.MajorVersion, row.major) << row.text;
        EXPECT_EQ(record.MinorVersion, row.minor) << row.text;
        EXPECT_EQ(record.BugVersion, row.bug) << row.text;
        EXPECT_EQ(record.NonReleaseVersion, row.nonRelease) << row.text;
        // Every row expects stage code 3, whatever the text holds.
        EXPECT_EQ(record.StageCode, 3) << row.text;
        EXPECT_EQ(record.LongVersion, QLatin1String(row.longVersion)) << row.text;
    }
}

TEST(ProgramVersion, IsTheProjectsAndTheAboutBoxShowsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto prefs = std::make_unique<plist>(folder.filePath(QStringLiteral("prefs.plist")));
    app().myPrefs = prefs.get();
    app().windows().markClosed(WindowKind::Splash);
    MenuBar1 &bar = MenuBar1::install([] {});

    // After this call the application's version and programVersion() both equal the full project
    // version.
    installProgramIdentity();
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(CIRRULON_PROJECT_VERSION));
    EXPECT_EQ(programVersion(), QStringLiteral(CIRRULON_PROJECT_VERSION));

    bar.choose(QStringLiteral("menu_about"));
    splash *about = splash::existing();
    ASSERT_NE(about, nullptr);
    auto *label = about->findChild<QLabel *>(QStringLiteral("lbl_version"));
    ASSERT_NE(label, nullptr);
    // The About label shows only major and minor: a project version of 2.1.3 would show "2.1".
    const QString majorMinor = QStringLiteral("%1.%2")
                                   .arg(CIRRULON_PROJECT_VERSION_MAJOR)
                                   .arg(CIRRULON_PROJECT_VERSION_MINOR);
    // The command line's --version prints this same text.
    EXPECT_EQ(programVersionText(), majorMinor);
    EXPECT_EQ(label->text(), programVersionText());
    EXPECT_EQ(label->toolTip(),
              QStringLiteral("Cirrulon %1\nFull version: %1.0 Release")
                  .arg(QStringLiteral(CIRRULON_PROJECT_VERSION)));

    about->close();
    for (QWidget *window : QApplication::topLevelWidgets())
        window->close();
    // Closed widgets deleted with deleteLater are destroyed here, before myPrefs is cleared and
    // the plist goes out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app().myPrefs = nullptr;
}

} // namespace
