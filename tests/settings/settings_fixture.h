/*
 * Sets up the running state that settings-sheet tests open a sheet over. SetUp writes a property
 * list with an empty dict into a temporary folder and opens it as the app's preferences. It wires
 * three timers with fixed periods into app(), collects trace lines, and gives the secrets
 * singleton a keyring backed by a map owned by the fixture. The app holds pointers to these
 * members, so they must live as long as the test. TearDown cancels any open sheet, runs deferred
 * deletions, and waits for the secrets to go idle before resetting the process state. savedKeys
 * turns the saved file into sorted lines so that tests can compare it without depending on key
 * order.
 */
#pragma once

#include "app.h"
#include "export_weather.h"
#include "plist.h"
#include "process_state.h"
#include "service_secrets.h"
#include "settings.h"
#include "test_support.h"
#include "thread.h"
#include "timer.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <ostream>

// gtest looks up PrintTo when it prints a value in a failing assertion; this overload makes a
// QString show as quoted text rather than raw bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// The desktop keyring's stand-in: entries in memory.
class MemoryKeyring : public exportWeather::ServiceSecrets::Keyring
{
public:
    // The map is held by reference, so a test can seed it and read back what the keyring stored;
    // the map must outlive this object.
    explicit MemoryKeyring(std::map<QString, QString> &entries) : m_entries(entries) { }
    Answer read(const QString &service, const QString &key, QString &secret) override
    {
        // Entries are keyed "service/key", so service "A" and key "b" share one map as "A/b".
        const auto it = m_entries.find(service + u'/' + key);
        if (it == m_entries.end())
            return Answer::NotFound;
        secret = it->second;
        return Answer::Done;
    }
    Answer write(const QString &service, const QString &key, const QString &secret) override
    {
        // An existing entry is overwritten.
        m_entries[service + u'/' + key] = secret;
        return Answer::Done;
    }
    Answer remove(const QString &service, const QString &key) override
    {
        // Removing an entry that is absent is a no-op and still answers Done.
        m_entries.erase(service + u'/' + key);
        return Answer::Done;
    }

private:
    std::map<QString, QString> &m_entries;
};

// The running state a sheet opens over: a preferences file in a temporary folder, the three
// timers, the export settings at their start values and a keyring in memory.
class SettingsSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion here ends SetUp, so no test runs without its folder.
        ASSERT_TRUE(m_dir.isValid());
        m_prefsPath = m_dir.filePath(QStringLiteral("com.Pelorant.cirrulon.plist"));
        QFile file(m_prefsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file must already hold a valid, empty property list before the store below opens it.
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC "
                   "\"-//Apple//DTD PLIST 1.0//EN\" "
                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist "
                   "version=\"1.0\">\n<dict>\n</dict>\n</plist>\n");
        file.close();
        m_prefs = std::make_unique<plist>(m_prefsPath);
        // The reset comes before the app members are set, so the wiring below is the state each
        // test starts from.
        testsupport::resetProcessState();
        App &a = app();
        a.myPrefs = m_prefs.get();
        // The periods are 60000 ms and 300000 ms: one and five minutes.
        m_refresh.setPeriod(60000);
        m_upload.setPeriod(300000);
        // The settings-changed timer is one-shot with a 1000 ms period and starts disabled.
        m_changed.setMode(Timer::ModeSingle);
        m_changed.setPeriod(1000);
        m_changed.setEnabled(false);
        a.timer_Refresh = &m_refresh;
        a.timer_WebServicesRefresh = &m_upload;
        a.timer_SettingsChangedRefresh = &m_changed;
        testsupport::captureTrace([this](const QString &line) { m_trace << line; });
        auto &secrets = exportWeather::ServiceSecrets::instance();
        // The keyring is replaced before any sheet can read or write passwords.
        secrets.setKeyring(std::make_unique<MemoryKeyring>(m_keyring));
    }

    void TearDown() override
    {
        // Cancelling first stops a sheet left open by a test from outliving the timers and
        // preferences it points at.
        if (settings *sheet = settings::existing())
            sheet->btn_cancel_Action();
        // Objects queued with deleteLater are destroyed now, while the fixture is still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The secrets get up to 5000 ms to finish pending work.
        EXPECT_TRUE(testsupport::waitUntil(
            [] { return exportWeather::ServiceSecrets::instance().idle(); }, 5000));
        // The port guard must be back at one available, so no test leaves the port claimed.
        EXPECT_EQ(app().portInUse.available(), 1);
        testsupport::resetProcessState();
        qunsetenv("CIRRULON_SERIAL_PORTS");
    }

    // Runs python3's plistlib over the saved file: one "path type value" line per scalar key.
    QStringList savedKeys() const
    {
        // Nested dicts are walked with their keys joined by '/'. Booleans are tested before
        // integers because a Python bool is also an int, and any other value prints as a string.
        QProcess python;
        python.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import plistlib,sys\n"
                            "def walk(d,p):\n"
                            "  for k,v in d.items():\n"
                            "    q=p+'/'+k\n"
                            "    if isinstance(v,dict): walk(v,q)\n"
                            "    elif isinstance(v,bool): print(q,'boolean',str(v).lower())\n"
                            "    elif isinstance(v,int): print(q,'integer',v)\n"
                            "    else: print(q,'string',v)\n"
                            "walk(plistlib.load(open(sys.argv[1],'rb')),'')\n"),
             m_prefsPath});
        // The wait is up to 30 s; on failure, stderr becomes the assertion message.
        python.waitForFinished(30000);
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        QStringList lines
            = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Sorting removes any dependence on the order of keys in the file.
        lines.sort();
        return lines;
    }

    QTemporaryDir m_dir;
    QString m_prefsPath;
    std::unique_ptr<plist> m_prefs;
    Timer m_refresh;
    Timer m_upload;
    Timer m_changed;
    QStringList m_trace;
    std::map<QString, QString> m_keyring;
};
