// The file object: header lines, missing and damaged files, atomic saves that never destroy the
// user's file, and binary files converted in memory.
#include "binary_plist.h"
#include "plist.h"
#include "test_support.h"
#include "thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class PlistFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // A copy of a fixture in the temporary folder, so saves never touch the fixture.
    QString fixture(const QString &name)
    {
        const QString target = path(name);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("plist/") + name), target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return target;
    }
};

TEST_F(PlistFileTest, HeaderLinesAndBodyAreWrittenBackUnchanged)
{
    const QString file = fixture(QStringLiteral("headers_comment.plist"));
    const QByteArray before = readBytes(file);
    plist prefs(file);
    EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    EXPECT_EQ(prefs.headerLines().size(), 5);
    EXPECT_EQ(prefs.headerLines().at(2), QStringLiteral("<!-- kept as it stands -->"));
    EXPECT_EQ(
        prefs.root->child(QStringLiteral("Connection"))->GetInteger(QStringLiteral("Baud"), 0),
        19200);
    prefs.Save();
    EXPECT_FALSE(prefs.error);
    EXPECT_EQ(readBytes(file), before);
}

struct LayoutCase
{
    const char *fixture;
    const char *key;
    int value;
    int headerCount;
};

TEST_F(PlistFileTest, RootLayoutsThatLoadAndSaveCleanly)
{
    const LayoutCase cases[] = {
        {"one_line_root.plist", "Port", 2, 3},
        // Other readers take a file for XML by its declaration, which the save adds.
        {"dict_first_line.plist", "Port", 3, 2},
        {"empty_root.plist", nullptr, 0, 4},
    };
    for (const LayoutCase &c : cases) {
        const QString file = fixture(QString::fromLatin1(c.fixture));
        {
            plist prefs(file);
            EXPECT_FALSE(prefs.error) << c.fixture << ": " << prefs.errorMessage.toStdString();
            EXPECT_EQ(prefs.headerLines().size(), c.headerCount) << c.fixture;
            EXPECT_EQ(prefs.headerLines().last(), QStringLiteral("<dict>"));
            if (c.key) {
                EXPECT_EQ(prefs.root->GetInteger(QString::fromLatin1(c.key), -5), c.value);
            } else {
                EXPECT_EQ(prefs.root->count(), 0);
            }
            prefs.root->SetString(QStringLiteral("Added"), QStringLiteral("yes"));
            prefs.Save();
            EXPECT_FALSE(prefs.error) << c.fixture;
        }
        plist again(file);
        EXPECT_FALSE(again.error) << c.fixture << ": " << again.errorMessage.toStdString();
        EXPECT_EQ(again.root->GetString(QStringLiteral("Added")), QStringLiteral("yes"))
            << c.fixture;
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bad")));
    }
    // Without a <plist> element in the file none is closed.
    EXPECT_FALSE(readBytes(path(QStringLiteral("dict_first_line.plist"))).contains("</plist>"));
}

// Nodes of many entries take their room as they fill, in a dictionary and in an array whose
// entries change length halfway (a shorter tail than the head foretold, then a longer one);
// every entry comes back in its place, and the file saves back as it was.
TEST_F(PlistFileTest, NodesOfManyEntriesReadWhole)
{
    QByteArray body
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    body += "\t<key>List</key>\n\t<array>\n";
    for (int i = 0; i < 30000; ++i)
        body += i < 10000 ? "\t\t<string>" + QByteArray(40, 'x') + "</string>\n"
                          : "\t\t<integer>" + QByteArray::number(i) + "</integer>\n";
    body += "\t</array>\n";
    for (int i = 0; i < 30000; ++i) {
        const QByteArray value = i < 20000 ? QByteArray::number(i) : QByteArray(300, 'v');
        body += "\t<key>k" + QByteArray::number(i) + "</key>\n\t<string>" + value + "</string>\n";
    }
    body += "</dict>\n</plist>\n";
    const QString file = path(QStringLiteral("many.plist"));
    writeBytes(file, body);
    plist prefs(file);
    ASSERT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    EXPECT_EQ(prefs.root->count(), 30001);
    plistDict *list = prefs.root->child(QStringLiteral("List"));
    ASSERT_EQ(list->count(), 30000);
    EXPECT_EQ(list->GetString(QStringLiteral("9999")), QString(40, u'x'));
    EXPECT_EQ(list->GetInteger(QStringLiteral("29999")), 29999);
    EXPECT_EQ(prefs.root->GetString(QStringLiteral("k19999")), QStringLiteral("19999"));
    EXPECT_EQ(prefs.root->GetString(QStringLiteral("k29999")), QString(300, u'v'));
    EXPECT_EQ(prefs.root->types.Key(30000), QStringLiteral("k29999"));
    prefs.Save();
    EXPECT_FALSE(prefs.error);
    EXPECT_EQ(readBytes(file), body);
}

TEST_F(PlistFileTest, AnOldFileWithABareAmpersandStillReads)
{
    plist prefs(fixture(QStringLiteral("old_bare_ampersand.plist")));
    EXPECT_FALSE(prefs.error);
    EXPECT_EQ(prefs.root->GetString(QStringLiteral("Address")),
              QStringLiteral("Smith & Sons <shop>"));
    prefs.Save();
    EXPECT_TRUE(readBytes(prefs.savePath).contains("Smith &amp; Sons &lt;shop&gt;"));
}

// UTF-8 is read from the file's bytes as they are: a byte-order mark is skipped and not written
// back, and bytes that are no UTF-8 make the file damaged while the rest is still read.
TEST_F(PlistFileTest, Utf8IsReadAsItIsAndBytesThatAreNotAreDamage)
{
    const QByteArray head
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    const QByteArray tail = "<key>Port</key><integer>2</integer>\n</dict>\n</plist>\n";
    const QString file = path(QStringLiteral("prefs.plist"));
    struct Case
    {
        const char *label;
        QByteArray bytes;
        bool damaged;
    };
    const Case cases[] = {
        {"mark", "\xef\xbb\xbf" + head + "<key>A</key><string>\xc3\xa9</string>" + tail, false},
        {"four_byte", head + "<key>A</key><string>\xf4\x8f\xbf\xbf</string>" + tail, false},
        {"surrogate", head + "<key>A</key><string>\xed\xa0\x80</string>" + tail, true},
        {"overlong", head + "<key>A</key><string>\xc0\xaf</string>" + tail, true},
        {"beyond_unicode", head + "<key>A</key><string>\xf4\x90\x80\x80</string>" + tail, true},
        {"cut_short", head + "<key>A</key><string>\xe2\x82</string>" + tail, true},
        {"lone_continuation", head + "<key>A\x80</key><string>x</string>" + tail, true},
    };
    for (const Case &c : cases) {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".bad"));
        writeBytes(file, c.bytes);
        plist prefs(file);
        EXPECT_EQ(prefs.error, c.damaged) << c.label;
        EXPECT_EQ(prefs.keepsBadCopy(), c.damaged) << c.label;
        EXPECT_EQ(prefs.root->GetInteger(QStringLiteral("Port"), 0), 2) << c.label;
        if (!c.damaged) {
            EXPECT_FALSE(prefs.headerLines().first().startsWith(QChar(0xFEFF))) << c.label;
            prefs.Save();
            const QByteArray saved = readBytes(file);
            EXPECT_TRUE(saved.startsWith("<?xml")) << c.label;
            plist again(file);
            EXPECT_EQ(again.root->GetString(QStringLiteral("A")),
                      prefs.root->GetString(QStringLiteral("A")))
                << c.label;
            again.Save();
            EXPECT_EQ(readBytes(file), saved) << c.label;
        }
    }
}

TEST_F(PlistFileTest, MissingFileStartsEmptyAndSaveCreatesIt)
{
    const QString file = path(QStringLiteral("sub/../fresh.plist"));
    {
        plist prefs(file);
        EXPECT_TRUE(prefs.error);
        EXPECT_EQ(prefs.errorMessage,
                  QFileInfo(file).absoluteFilePath() + QStringLiteral(" does not exist"));
        EXPECT_EQ(prefs.headerLines(), plist::defaultHeaders());
        EXPECT_EQ(prefs.root->name, QStringLiteral("root"));
        EXPECT_EQ(prefs.root->count(), 0);
        EXPECT_EQ(prefs.root->GetInteger(QStringLiteral("RefreshRate"), 60000), 60000);
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        prefs.Save();
    }
    EXPECT_EQ(QFileInfo(file).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser);
    plist again(file);
    EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
    EXPECT_EQ(again.root->GetInteger(QStringLiteral("RefreshRate"), 0), 60000);
}

TEST_F(PlistFileTest, SaveCreatesAMissingFolderAndFollowsALink)
{
    const QString nested = path(QStringLiteral("config/deeper/prefs.plist"));
    plist fresh(nested);
    fresh.Save();
    EXPECT_TRUE(QFileInfo::exists(nested));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("config/deeper"))).permissions() & 0x7000,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // People keep configuration files as links into a folder of their own; the link stays.
    const QString real = fixture(QStringLiteral("headers_comment.plist"));
    const QString link = path(QStringLiteral("link.plist"));
    ASSERT_TRUE(QFile::link(real, link));
    plist linked(link);
    linked.root->SetInteger(QStringLiteral("RefreshRate"), 1000);
    linked.Save();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(plist(real).root->GetInteger(QStringLiteral("RefreshRate"), 0), 1000);
}

// A link is followed however it is written, to the file it names, which a save makes where the
// link points when it is not there yet; the link itself stays, and nothing is left beside either.
TEST_F(PlistFileTest, ASaveThroughALinkReplacesTheFileItNames)
{
    struct Case
    {
        const char *label;
        // Links made in order, each as name -> target as written in the link.
        std::vector<std::pair<const char *, const char *>> links;
        bool realExists;
    };
    const Case cases[] = {
        {"relative, into another folder", {{"links/prefs.plist", "../real/prefs.plist"}}, true},
        {"a link to a link",
         {{"links/first.plist", "../real/prefs.plist"}, {"links/prefs.plist", "first.plist"}},
         true},
        {"to a file not made yet", {{"links/prefs.plist", "../real/prefs.plist"}}, false},
    };
    for (const Case &c : cases) {
        QTemporaryDir place;
        QDir(place.path()).mkpath(QStringLiteral("links"));
        QDir(place.path()).mkpath(QStringLiteral("real"));
        const QString real = place.filePath(QStringLiteral("real/prefs.plist"));
        if (c.realExists)
            QFile::copy(testsupport::dataPath(QStringLiteral("plist/headers_comment.plist")), real);
        for (const auto &[name, target] : c.links)
            ASSERT_EQ(::symlink(target, QFile::encodeName(place.filePath(name)).constData()), 0);
        const QString link = place.filePath(QStringLiteral("links/prefs.plist"));
        plist prefs(link);
        prefs.root->SetInteger(QStringLiteral("RefreshRate"), 1000);
        prefs.Save();
        EXPECT_FALSE(prefs.error) << c.label;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << c.label;
        EXPECT_EQ(plist(real).root->GetInteger(QStringLiteral("RefreshRate"), 0), 1000) << c.label;
        struct stat info = {};
        ASSERT_EQ(::lstat(QFile::encodeName(real).constData(), &info), 0) << c.label;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.label;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << c.label;
        EXPECT_EQ(QDir(place.filePath(QStringLiteral("real")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("prefs.plist")})
            << c.label;
        EXPECT_EQ(
            QDir(place.filePath(QStringLiteral("links")))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)
                .size(),
            qsizetype(c.links.size()))
            << c.label;
    }
}

// A file its owner made read-only is left as it is. Root may write any file, so the case holds
// only for other users.
TEST_F(PlistFileTest, AFileMadeReadOnlyIsNotReplaced)
{
    if (::getuid() == 0)
        GTEST_SKIP() << "root may write any file";
    const QString file = fixture(QStringLiteral("headers_comment.plist"));
    const QByteArray before = readBytes(file);
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    plist prefs(file);
    prefs.root->SetInteger(QStringLiteral("RefreshRate"), 1);
    prefs.Save();
    EXPECT_TRUE(prefs.error);
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PlistFileTest, FallbackIsReadAndNeverWritten)
{
    const QString fallback = fixture(QStringLiteral("headers_comment.plist"));
    const QByteArray before = readBytes(fallback);
    const QString file = path(QStringLiteral("user.plist"));
    plist prefs(file, fallback);
    EXPECT_FALSE(prefs.error);
    EXPECT_EQ(prefs.root->GetInteger(QStringLiteral("RefreshRate"), 0), 60000);
    prefs.root->SetInteger(QStringLiteral("RefreshRate"), 5000);
    prefs.Save();
    EXPECT_EQ(readBytes(fallback), before);
    EXPECT_EQ(plist(file).root->GetInteger(QStringLiteral("RefreshRate"), 0), 5000);
}

TEST_F(PlistFileTest, SavesAreOwnerOnly)
{
    const QString file = fixture(QStringLiteral("headers_comment.plist"));
    QFile::setPermissions(
        file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    plist prefs(file);
    prefs.Save();
    EXPECT_FALSE(prefs.error);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

struct BadInput
{
    const char *label;
    const char *fixture;
    // A value the load still recovers before the damage, or none.
    const char *recoveredKey;
    int recoveredValue;
};

void PrintTo(const BadInput &c, std::ostream *out)
{
    *out << c.label;
}

class PlistBadInput : public PlistFileTest, public ::testing::WithParamInterface<BadInput>
{
};

// The load reports the damage and gives neutral values; the first save keeps the file as it was
// beside it and writes a file that loads cleanly.
TEST_P(PlistBadInput, IsReportedAndKeptAsBad)
{
    const BadInput &c = GetParam();
    const QString file = fixture(QString::fromLatin1(c.fixture));
    const QByteArray before = readBytes(file);
    {
        plist prefs(file);
        EXPECT_TRUE(prefs.error);
        EXPECT_EQ(prefs.errorMessage, QStringLiteral("Not a plist file"));
        EXPECT_TRUE(prefs.keepsBadCopy());
        EXPECT_EQ(readBytes(file), before);
        if (c.recoveredKey) {
            EXPECT_EQ(prefs.root->GetInteger(QString::fromLatin1(c.recoveredKey), 0),
                      c.recoveredValue);
        }
        EXPECT_EQ(prefs.root->GetInteger(QStringLiteral("Absent"), 7), 7);
        EXPECT_EQ(prefs.root->child(QStringLiteral("Export"))
                      ->GetString(QStringLiteral("Format"), QStringLiteral("CSV")),
                  QStringLiteral("CSV"));
        prefs.Save();
        EXPECT_FALSE(prefs.keepsBadCopy());
        EXPECT_EQ(prefs.badCopyPath(), file + QStringLiteral(".bad"));
        EXPECT_EQ(readBytes(prefs.badCopyPath()), before);
        // Later saves of the now sound file make no further copies.
        prefs.Save();
        EXPECT_EQ(readBytes(file + QStringLiteral(".bad")), before);
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bad.2")));
    }
    plist again(file);
    EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
    EXPECT_FALSE(again.isBinary);
    EXPECT_EQ(again.root->GetInteger(QStringLiteral("Absent"), 0), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlistBadInput,
    ::testing::Values(BadInput{"empty", "empty.plist", nullptr, 0},
                      BadInput{"not_a_plist", "not_a_plist.txt", nullptr, 0},
                      BadInput{"truncated", "truncated.plist", "RefreshRate", 30000},
                      BadInput{"invalid_utf8", "invalid_utf8.plist", "RefreshRate", 30000},
                      BadInput{"root_array", "root_array.plist", nullptr, 0},
                      BadInput{"binary_garbage", "binary_garbage.plist", nullptr, 0}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(PlistFileTest, AHugeFileIsRefusedWithoutReadingIt)
{
    const QString file = path(QStringLiteral("huge.plist"));
    QFile huge(file);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n");
    ASSERT_TRUE(huge.resize(65 * 1024 * 1024));
    huge.close();
    plist prefs(file);
    EXPECT_TRUE(prefs.error);
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Not a plist file"));
    EXPECT_TRUE(prefs.keepsBadCopy());
}

TEST_F(PlistFileTest, SaveWhereTheFileCannotBeCreatedRecordsTheError)
{
    // Paths that no user, root included, can create a file at: below a regular file, and a
    // name that is taken by a folder.
    writeBytes(path(QStringLiteral("plain")), "x");
    QDir(dir.path()).mkdir(QStringLiteral("folder.plist"));
    for (const QString &target :
         {path(QStringLiteral("plain/prefs.plist")), path(QStringLiteral("folder.plist"))}) {
        plist prefs(target);
        prefs.root->SetInteger(QStringLiteral("RefreshRate"), 1);
        prefs.Save();
        EXPECT_TRUE(prefs.error) << target.toStdString();
        EXPECT_EQ(prefs.errorMessage, QStringLiteral("Could not open file for saving"));
    }
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder.plist"))).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Makes a folder read-only in a way that also binds root: the immutable attribute when the
// process may set it, plain permission bits otherwise.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder) : m_path(QFile::encodeName(folder))
    {
        if (geteuid() != 0) {
            m_done = ::chmod(m_path.constData(), 0555) == 0;
            m_chmod = true;
            return;
        }
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
    }
    ~ReadOnlyFolder()
    {
        if (!m_done)
            return;
        if (m_chmod) {
            ::chmod(m_path.constData(), 0755);
            return;
        }
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    bool done() const { return m_done; }

private:
    QByteArray m_path;
    bool m_done = false;
    bool m_chmod = false;
};

TEST_F(PlistFileTest, SaveIntoAReadOnlyFolderLeavesTheOldFile)
{
    const QString folder = path(QStringLiteral("locked"));
    QDir(dir.path()).mkdir(QStringLiteral("locked"));
    const QString file = folder + QStringLiteral("/prefs.plist");
    QFile::copy(testsupport::dataPath(QStringLiteral("plist/headers_comment.plist")), file);
    const QByteArray before = readBytes(file);
    plist prefs(file);
    prefs.root->SetInteger(QStringLiteral("RefreshRate"), 1);
    {
        ReadOnlyFolder lock(folder);
        if (!lock.done())
            GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
        prefs.Save();
    }
    EXPECT_TRUE(prefs.error);
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PlistFileTest, AWriteThatFailsPartWayLeavesTheOldFile)
{
    // A file-size limit makes the write fail the way a full disk does; it binds root as well.
    const QString file = fixture(QStringLiteral("headers_comment.plist"));
    const QByteArray before = readBytes(file);
    plist prefs(file);
    prefs.root->SetString(QStringLiteral("Long"), QString(4096, u'x'));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    prefs.Save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(prefs.error);
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PlistFileTest, OlderBadCopiesAreKept)
{
    const QString file = fixture(QStringLiteral("truncated.plist"));
    const QByteArray before = readBytes(file);
    writeBytes(file + QStringLiteral(".bad"), "older copy");
    plist prefs(file);
    prefs.Save();
    // A save leaves the load's message standing and adds none of its own.
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Not a plist file"));
    EXPECT_EQ(prefs.badCopyPath(), file + QStringLiteral(".bad.2"));
    EXPECT_EQ(readBytes(file + QStringLiteral(".bad")), QByteArray("older copy"));
    EXPECT_EQ(readBytes(file + QStringLiteral(".bad.2")), before);
}

TEST_F(PlistFileTest, ADamagedFileIsNeverReplacedWhenItsCopyCannotBeMade)
{
    const QString file = fixture(QStringLiteral("truncated.plist"));
    const QByteArray before = readBytes(file);
    plist prefs(file);
    // The copy is larger than the file-size limit, so making it fails even for root.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    prefs.Save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(prefs.error);
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_EQ(readBytes(file), before);
    EXPECT_TRUE(prefs.keepsBadCopy());
}

TEST_F(PlistFileTest, BinaryFileIsConvertedInMemoryAndStaysBinary)
{
    const QString file = fixture(QStringLiteral("binary_prefs.plist"));
    {
        plist prefs(file);
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        EXPECT_TRUE(prefs.isBinary);
        EXPECT_EQ(prefs.savePath, file);
        EXPECT_EQ(prefs.root->GetInteger(QStringLiteral("RefreshRate"), 0), 30000);
        EXPECT_EQ(prefs.root->GetString(QStringLiteral("Text")),
                  QStringLiteral("a&b <c> \u00baC\r\nend"));
        EXPECT_EQ(prefs.root->child(QStringLiteral("Export"))
                      ->child(QStringLiteral("CWOP"))
                      ->GetString(QStringLiteral("ID")),
                  QStringLiteral("CW1234"));
        plistDict *list = prefs.root->child(QStringLiteral("List"));
        EXPECT_EQ(list->GetString(QStringLiteral("0")), QStringLiteral("x"));
        EXPECT_EQ(list->index(2)->GetString(QStringLiteral("k")), QStringLiteral("v"));
        prefs.root->SetString(QStringLiteral("LastUpdated"), QStringLiteral("now & then\r"));
        prefs.Save();
        EXPECT_FALSE(prefs.error);
    }
    EXPECT_TRUE(readBytes(file).startsWith("bplist00"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"binary_prefs.plist"});
    plist again(file);
    EXPECT_FALSE(again.error);
    EXPECT_TRUE(again.isBinary);
    EXPECT_EQ(again.root->GetString(QStringLiteral("LastUpdated")), QStringLiteral("now & then\r"));
    EXPECT_EQ(again.root->GetString(QStringLiteral("Text")),
              QStringLiteral("a&b <c> \u00baC\r\nend"));
    EXPECT_EQ(again.root->GetDouble(QStringLiteral("Ratio")), 0.25);
}

// Binary property lists built object by object: a chain of nested arrays, or objects that refer
// to each other.
QByteArray binaryPlist(const std::vector<QByteArray> &objects)
{
    QByteArray out("bplist00");
    std::vector<quint32> offsets;
    for (const QByteArray &object : objects) {
        offsets.push_back(static_cast<quint32>(out.size()));
        out += object;
    }
    const quint64 table = static_cast<quint64>(out.size());
    for (quint32 offset : offsets) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((offset >> shift) & 0xFF);
    }
    QByteArray trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 4;
    auto put64 = [&trailer](int at, quint64 value) {
        for (int i = 0; i < 8; ++i)
            trailer[at + i] = static_cast<char>((value >> (56 - 8 * i)) & 0xFF);
    };
    put64(8, objects.size());
    put64(16, 0);
    put64(24, table);
    return out + trailer;
}

QByteArray ref(quint32 object)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((object >> shift) & 0xFF);
    return out;
}

std::vector<QByteArray> nestedArrays(int depth, int fanOut)
{
    // Object 0 is the root dictionary {"k": object 2}; objects 2.. are arrays, each holding
    // fanOut references to the next.
    std::vector<QByteArray> objects;
    objects.push_back(QByteArray(1, char(0xD1)) + ref(1) + ref(2));
    objects.push_back(QByteArray("\x51k", 2));
    for (int i = 0; i < depth; ++i) {
        const quint32 self = static_cast<quint32>(objects.size());
        if (i == depth - 1) {
            objects.push_back(QByteArray(1, char(0xA0)));
            break;
        }
        QByteArray array(1, static_cast<char>(0xA0 | fanOut));
        for (int j = 0; j < fanOut; ++j)
            array += ref(self + 1);
        objects.push_back(array);
    }
    return objects;
}

TEST(BinaryPlistStructure, NestingIsMeasuredWithoutRecursion)
{
    EXPECT_EQ(BinaryPlist::nestingDepth(binaryPlist(nestedArrays(3, 1))), 4);
    EXPECT_EQ(BinaryPlist::nestingDepth(binaryPlist(nestedArrays(200000, 1))), 200001);
    // Forty levels of two shared references stand for 2^40 nodes.
    EXPECT_EQ(BinaryPlist::nestingDepth(binaryPlist(nestedArrays(40, 2))), -1);
    std::vector<QByteArray> cycle = nestedArrays(3, 1);
    cycle.back() = QByteArray(1, char(0xA1)) + ref(2);
    EXPECT_EQ(BinaryPlist::nestingDepth(binaryPlist(cycle)), -1);
    std::vector<QByteArray> outside = nestedArrays(3, 1);
    outside.back() = QByteArray(1, char(0xA1)) + ref(99);
    EXPECT_EQ(BinaryPlist::nestingDepth(binaryPlist(outside)), -1);
    EXPECT_EQ(BinaryPlist::nestingDepth(binaryPlist(nestedArrays(3, 1)).left(40)), -1);
    EXPECT_TRUE(BinaryPlist::toXml(binaryPlist(nestedArrays(50, 1))).has_value());
}

// A binary root dictionary of keys "k0".."k9" holding the integers 0..9, in which the last key
// repeats "k3": as the same key object, a second object of the same bytes, or the same text in
// two-byte characters; "k3" first holds an integer or a dictionary. A dictionary of ten keys is
// large enough that its keys are checked all at once rather than looked up one by one; however
// the repeat is spelled, the key keeps its first place and takes the last value.
struct RepeatedKeyCase
{
    const char *name;
    // The last key's object; empty to refer to the object of "k3" again.
    QByteArray lastKey;
    bool firstValueIsDictionary;
};

void PrintTo(const RepeatedKeyCase &c, std::ostream *out)
{
    *out << c.name;
}

class BinaryRepeatedKey : public ::testing::TestWithParam<RepeatedKeyCase>
{
};

// The root dictionary of keys (text objects, or empty to refer to key 3's object again) and
// values (objects).
QByteArray binaryDictionary(const std::vector<QByteArray> &keys,
                            const std::vector<QByteArray> &values)
{
    std::vector<QByteArray> objects{QByteArray()};
    std::vector<quint32> keyRefs;
    for (const QByteArray &key : keys) {
        if (key.isEmpty()) {
            keyRefs.push_back(keyRefs.at(3));
            continue;
        }
        keyRefs.push_back(static_cast<quint32>(objects.size()));
        objects.push_back(key);
    }
    QByteArray root(1, static_cast<char>(0xD0 | keys.size()));
    for (const quint32 key : keyRefs)
        root += ref(key);
    for (const QByteArray &value : values) {
        root += ref(static_cast<quint32>(objects.size()));
        objects.push_back(value);
    }
    objects[0] = root;
    return binaryPlist(objects);
}

TEST_P(BinaryRepeatedKey, KeepsItsFirstPlaceAndTakesTheLastValue)
{
    auto key = [](int i) { return QByteArray("\x52k", 2) + static_cast<char>('0' + i); };
    auto integer = [](int i) { return QByteArray(1, '\x10') + static_cast<char>(i); };
    std::vector<QByteArray> keys;
    std::vector<QByteArray> values;
    for (int i = 0; i < 10; ++i) {
        keys.push_back(i == 9 ? GetParam().lastKey : key(i));
        values.push_back(i == 3 && GetParam().firstValueIsDictionary
                             ? QByteArray(1, '\xD1') + ref(1) + ref(1)
                             : integer(i));
    }
    std::vector<QByteArray> expectedKeys;
    std::vector<QByteArray> expectedValues;
    for (int i = 0; i < 9; ++i) {
        expectedKeys.push_back(key(i));
        expectedValues.push_back(integer(i == 3 ? 9 : i));
    }
    const std::optional<QByteArray> xml = BinaryPlist::toXml(binaryDictionary(keys, values));
    const std::optional<QByteArray> expected
        = BinaryPlist::toXml(binaryDictionary(expectedKeys, expectedValues));
    ASSERT_TRUE(xml.has_value());
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(QString::fromUtf8(*xml), QString::fromUtf8(*expected));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, BinaryRepeatedKey,
    ::testing::Values(RepeatedKeyCase{"same_object", QByteArray(), false},
                      RepeatedKeyCase{"same_bytes", QByteArray("\x52k3", 3), false},
                      RepeatedKeyCase{"two_byte_characters", QByteArray("\x62\0k\0003", 5), false},
                      RepeatedKeyCase{"replacing_a_dictionary", QByteArray("\x52k3", 3), true}),
    [](const ::testing::TestParamInfo<RepeatedKeyCase> &info) { return info.param.name; });

// Loads a file in a fiber, whose stack is 512 KiB like every cooperative thread's.
class LoadInFiber : public Thread
{
public:
    ~LoadInFiber() override { stopFiber(); }
    explicit LoadInFiber(QString file) : m_file(std::move(file)) { }
    bool error = false;
    QString message;
    bool finishedLoad = false;

protected:
    void Event_Run() override
    {
        plist prefs(m_file);
        error = prefs.error;
        message = prefs.errorMessage;
        prefs.Save();
        finishedLoad = true;
    }

private:
    QString m_file;
};

TEST_F(PlistFileTest, DeepNestingIsRefusedInsideAFiber)
{
    QByteArray deepXml(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n");
    for (int i = 0; i < 200000; ++i)
        deepXml += "<key>a</key><dict>\n";
    writeBytes(path(QStringLiteral("deep.plist")), deepXml);
    writeBytes(path(QStringLiteral("deep-binary.plist")), binaryPlist(nestedArrays(200000, 1)));
    writeBytes(path(QStringLiteral("wide-binary.plist")), binaryPlist(nestedArrays(40, 2)));

    for (const char *name : {"deep.plist", "deep-binary.plist", "wide-binary.plist"}) {
        const QString file = path(QString::fromLatin1(name));
        const QByteArray before = readBytes(file);
        LoadInFiber fiber(file);
        fiber.Run();
        ASSERT_TRUE(testsupport::waitUntil([&fiber] { return fiber.finishedLoad; }, 60000)) << name;
        EXPECT_TRUE(fiber.error) << name;
        EXPECT_EQ(fiber.message, QStringLiteral("Not a plist file")) << name;
        EXPECT_EQ(readBytes(file + QStringLiteral(".bad")), before) << name;
    }
}

TEST_F(PlistFileTest, NestingWithinTheLimitLoads)
{
    QByteArray xml("<plist version=\"1.0\">\n<dict>\n");
    for (int i = 1; i < plistDict::maxDepth; ++i)
        xml += "<key>a</key><dict>\n";
    xml += "<key>leaf</key><integer>1</integer>\n";
    for (int i = 1; i < plistDict::maxDepth; ++i)
        xml += "</dict>\n";
    xml += "</dict>\n</plist>\n";
    writeBytes(path(QStringLiteral("nested.plist")), xml);
    plist prefs(path(QStringLiteral("nested.plist")));
    EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    plistDict *node = prefs.root.get();
    for (int i = 1; i < plistDict::maxDepth; ++i)
        node = node->child(QStringLiteral("a"));
    EXPECT_EQ(node->GetInteger(QStringLiteral("leaf"), 0), 1);

    // The same depth in binary form loads and saves inside a fiber, through libplist both ways.
    const std::optional<QByteArray> binary = BinaryPlist::fromXml(xml);
    ASSERT_TRUE(binary.has_value());
    const QString binaryFile = path(QStringLiteral("nested-binary.plist"));
    writeBytes(binaryFile, *binary);
    LoadInFiber fiber(binaryFile);
    fiber.Run();
    ASSERT_TRUE(testsupport::waitUntil([&fiber] { return fiber.finishedLoad; }, 60000));
    EXPECT_FALSE(fiber.error) << fiber.message.toStdString();
    EXPECT_TRUE(readBytes(binaryFile).startsWith("bplist00"));
    EXPECT_FALSE(QFileInfo::exists(binaryFile + QStringLiteral(".bad")));
}

} // namespace

// Paths that hold no regular file: a pipe nobody writes, endless devices, a folder. Each loads as
// "Not a plist file" at once, and nothing of it is kept as a copy.
struct NotAFileCase
{
    const char *label;
    std::function<void(const QString &)> make;
};

void PrintTo(const NotAFileCase &c, std::ostream *out)
{
    *out << c.label;
}

class PlistNotAFile : public PlistFileTest, public ::testing::WithParamInterface<NotAFileCase>
{
};

TEST_P(PlistNotAFile, IsNotAPlistFileAndLeavesNoCopy)
{
    const QString file = path(QStringLiteral("prefs.plist"));
    GetParam().make(file);
    plist prefs(file);
    EXPECT_TRUE(prefs.error);
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Not a plist file"));
    EXPECT_FALSE(prefs.keepsBadCopy());
    EXPECT_EQ(prefs.root->count(), 0);
    // Nor is it replaced: behind a link may be a device of the system's.
    prefs.Save();
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_FALSE(QFileInfo(file).isFile());
    EXPECT_TRUE(prefs.badCopyPath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bad")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlistNotAFile,
    ::testing::Values(
        NotAFileCase{"fifo",
                     [](const QString &file) {
                         ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
                     }},
        NotAFileCase{"dev_zero",
                     [](const QString &file) {
                         ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file));
                     }},
        NotAFileCase{"dev_urandom",
                     [](const QString &file) {
                         ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), file));
                     }},
        NotAFileCase{"folder", [](const QString &file) { ASSERT_TRUE(QDir().mkpath(file)); }}),
    [](const auto &info) { return std::string(info.param.label); });

// Shapes that once took time quadratic in their size; they load whole with their values.
TEST_F(PlistFileTest, LargeRunsOfOneShapeLoadWhole)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n";
    const QString file = path(QStringLiteral("prefs.plist"));

    writeBytes(file,
               head + "<key>S</key><string>" + QByteArray(1 << 20, '&')
                   + "</string>\n</dict>\n</plist>\n");
    {
        plist prefs(file);
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        EXPECT_EQ(prefs.root->GetString(QStringLiteral("S")), QString(1 << 20, u'&'));
    }

    QByteArray dicts;
    for (int i = 0; i < 100000; ++i)
        dicts += "<dict/>";
    writeBytes(file, head + "<key>A</key><array>" + dicts + "</array>\n</dict>\n</plist>\n");
    {
        plist prefs(file);
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        EXPECT_EQ(prefs.root->child(QStringLiteral("A"))->count(), 100000);
    }

    QByteArray keyed;
    for (int i = 0; i < 100000; ++i)
        keyed += "<key>k" + QByteArray::number(i) + "</key><dict/>";
    writeBytes(file, head + keyed + "</dict>\n</plist>\n");
    plist prefs(file);
    EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    EXPECT_EQ(prefs.root->count(), 100000);
    EXPECT_EQ(prefs.root->GetType(QStringLiteral("k99999")), QStringLiteral("dict"));
}

// Shared containers are copied at each place in the tree, so a small file can stand for a huge
// one: it may expand to twice its size and a small allowance, and beyond that is refused before
// any node is made.
TEST_F(PlistFileTest, ABinaryFileThatExpandsFarBeyondItsSizeIsRefused)
{
    struct Case
    {
        int depth;
        int fanOut;
        bool loads;
    };
    // A million leaves; some 40,000 nodes from a few hundred bytes; 364 nodes.
    for (const Case &c : {Case{20, 2, false}, Case{5, 14, false}, Case{6, 3, true}}) {
        SCOPED_TRACE(c.fanOut);
        const QByteArray bytes = binaryPlist(nestedArrays(c.depth, c.fanOut));
        ASSERT_LT(bytes.size(), 400);
        const QString file = path(QStringLiteral("prefs-%1.plist").arg(c.fanOut));
        writeBytes(file, bytes);
        plist prefs(file);
        EXPECT_EQ(prefs.error, !c.loads);
        prefs.Save();
        if (!c.loads) {
            EXPECT_EQ(prefs.errorMessage, QStringLiteral("Not a plist file"));
            EXPECT_EQ(readBytes(prefs.badCopyPath()), bytes);
            continue;
        }
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        plist again(file);
        plistDict *node = again.root->child(QStringLiteral("k"));
        for (int level = 1; level < c.depth; ++level) {
            ASSERT_EQ(node->count(), c.fanOut);
            node = node->index(c.fanOut - 1);
            ASSERT_NE(node, nullptr);
        }
        EXPECT_EQ(node->count(), 0);
    }
}

// A binary object's marker and its count: in the marker below 15, else as a four-byte integer.
QByteArray counted(int kind, quint32 count)
{
    if (count < 15)
        return QByteArray(1, static_cast<char>((kind << 4) | static_cast<int>(count)));
    return QByteArray(1, static_cast<char>((kind << 4) | 0x0F)) + '\x12' + ref(count);
}

// A container of count references to one object.
QByteArray sameReferences(int kind, quint32 count, quint32 object)
{
    return counted(kind, count) + ref(object).repeated(count);
}

// Binary files whose values are shared: the file holds each once, the tree a copy at every place
// that refers to it. Objects 0 and 1 are the root dictionary {"k": object 2} and its key.
struct SharedValueCase
{
    const char *label;
    std::vector<QByteArray> (*objects)();
    bool loads;
    // For a file that loads: the entries of "k" and the text of its last one (of the last
    // entry's last entry, one level down, for an array of containers).
    int count;
    const char *lastText;
    int lastTextRepeats;
};

void PrintTo(const SharedValueCase &c, std::ostream *out)
{
    *out << c.label;
}

std::vector<QByteArray> rootOver(std::vector<QByteArray> rest)
{
    std::vector<QByteArray> objects{QByteArray(1, char(0xD1)) + ref(1) + ref(2),
                                    QByteArray("\x51k", 2)};
    objects.insert(objects.end(), rest.begin(), rest.end());
    return objects;
}

const SharedValueCase kSharedValueCases[] = {
    // 410 KB standing for a gigabyte of text.
    {"text_10000_bytes_100000_times",
     [] {
         return rootOver(
             {sameReferences(0xA, 100000, 3), counted(0x5, 10000) + QByteArray(10000, 'x')});
     },
     false, 0, nullptr, 0},
    {"data_10000_bytes_100000_times",
     [] {
         return rootOver(
             {sameReferences(0xA, 100000, 3), counted(0x4, 10000) + QByteArray(10000, '\x01')});
     },
     false, 0, nullptr, 0},
    // Shared arrays of a shared text: 10,000 copies of 100,000 bytes in 10,000 nodes.
    {"nested_arrays_of_one_text",
     [] {
         return rootOver({sameReferences(0xA, 100, 3), sameReferences(0xA, 100, 4),
                          counted(0x5, 100000) + QByteArray(100000, 'y')});
     },
     false, 0, nullptr, 0},
    // Two-byte characters take two bytes a copy.
    {"two_byte_text_5000_characters_100000_times",
     [] {
         return rootOver({sameReferences(0xA, 100000, 3),
                          counted(0x6, 5000) + QByteArray("\x20\xAC", 2).repeated(5000)});
     },
     false, 0, nullptr, 0},
    // A shared dictionary copies its keys too.
    {"dictionary_with_a_long_key_10000_times",
     [] {
         return rootOver({sameReferences(0xA, 10000, 3),
                          QByteArray(1, char(0xD1)) + ref(4) + ref(5),
                          counted(0x5, 10000) + QByteArray(10000, 'z'), QByteArray("\x10\x07", 2)});
     },
     false, 0, nullptr, 0},
    // Sharing within what the file's size allows loads whole.
    {"text_1000_bytes_500_times",
     [] {
         return rootOver({sameReferences(0xA, 500, 3), counted(0x5, 1000) + QByteArray(1000, 'w')});
     },
     true, 500, "w", 1000},
    {"text_20_bytes_60000_times",
     [] {
         return rootOver({sameReferences(0xA, 60000, 3), counted(0x5, 20) + QByteArray(20, 'v')});
     },
     true, 60000, "v", 20},
    // As plistlib writes many dictionaries of the same keys and values: each dictionary its own
    // object, its twenty keys and values shared with every other.
    {"3000_dictionaries_sharing_keys_and_values",
     [] {
         std::vector<QByteArray> objects;
         QByteArray list = counted(0xA, 3000);
         for (quint32 i = 0; i < 3000; ++i)
             list += ref(4 + i);
         objects.push_back(list);
         objects.push_back(counted(0x5, 20) + "same value text here");
         QByteArray dictionary = counted(0xD, 20);
         for (quint32 k = 0; k < 20; ++k)
             dictionary += ref(4 + 3000 + k);
         for (quint32 k = 0; k < 20; ++k)
             dictionary += ref(3);
         for (quint32 i = 0; i < 3000; ++i)
             objects.push_back(dictionary);
         for (quint32 k = 0; k < 20; ++k)
             objects.push_back(counted(0x5, 28) + QByteArray("SomeRatherLongPreferenceKey")
                               + static_cast<char>('a' + k));
         return rootOver(objects);
     },
     true, 3000, "same value text here", 1},
};

class BinarySharedValues : public PlistFileTest,
                           public ::testing::WithParamInterface<SharedValueCase>
{
};

// A file whose copies of shared texts and data would take far more than its size is damaged: it is
// kept as .bad and the settings start from defaults. One that stays within a small multiple of its
// size loads with every copy.
TEST_P(BinarySharedValues, LoadWholeOrAreRefusedAsDamaged)
{
    const SharedValueCase &c = GetParam();
    const QByteArray bytes = binaryPlist(c.objects());
    const QString file = path(QStringLiteral("prefs.plist"));
    writeBytes(file, bytes);
    {
        plist prefs(file);
        EXPECT_EQ(prefs.error, !c.loads) << prefs.errorMessage.toStdString();
        if (!c.loads) {
            EXPECT_EQ(prefs.errorMessage, QStringLiteral("Not a plist file"));
            EXPECT_EQ(prefs.root->count(), 0);
            prefs.Save();
            // Compared whole, not printed: the file is some hundreds of kilobytes.
            EXPECT_TRUE(readBytes(prefs.badCopyPath()) == bytes);
            // In its place, a fresh file of defaults.
            const plist fresh(file);
            EXPECT_FALSE(fresh.error) << fresh.errorMessage.toStdString();
            EXPECT_EQ(fresh.root->count(), 0);
            return;
        }
        prefs.Save();
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bad")));
    plist again(file);
    ASSERT_FALSE(again.error) << again.errorMessage.toStdString();
    EXPECT_TRUE(again.isBinary);
    plistDict *list = again.root->child(QStringLiteral("k"));
    ASSERT_EQ(list->count(), c.count);
    const QString expected = QString::fromLatin1(c.lastText).repeated(c.lastTextRepeats);
    const QString last = QString::number(c.count - 1);
    if (list->GetType(last) == QStringLiteral("dict")) {
        plistDict *inner = list->index(c.count - 1);
        ASSERT_EQ(inner->count(), 20);
        EXPECT_EQ(inner->GetString(QStringLiteral("SomeRatherLongPreferenceKeyt")), expected);
    } else {
        EXPECT_EQ(list->GetString(last), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BinarySharedValues, ::testing::ValuesIn(kSharedValueCases),
                         [](const auto &info) { return std::string(info.param.label); });

// A binary save shares equal values as other writers do, but never so far that the file would
// stand for more than a load takes: a long text stored at many places, one by one, loads again.
TEST_F(PlistFileTest, ABinarySaveOfManyEqualValuesLoadsAgain)
{
    const QString file = fixture(QStringLiteral("binary_prefs.plist"));
    const QString text(1000, u'e');
    constexpr int copies = 5000;
    {
        plist prefs(file);
        ASSERT_TRUE(prefs.isBinary);
        prefs.root->AddArray(QStringLiteral("Copies"));
        plistDict *list = prefs.root->child(QStringLiteral("Copies"));
        for (int i = 0; i < copies; ++i)
            list->AppendString(text);
        prefs.Save();
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    }
    plist again(file);
    ASSERT_FALSE(again.error) << again.errorMessage.toStdString();
    EXPECT_TRUE(again.isBinary);
    plistDict *list = again.root->child(QStringLiteral("Copies"));
    ASSERT_EQ(list->count(), copies);
    EXPECT_EQ(list->GetString(QString::number(copies - 1)), text);
    // Still shared for the most part.
    EXPECT_LT(readBytes(file).size(), copies * text.size() / 8);
}

// The copy holds the bytes that failed to load, whatever happened to the file since.
TEST_F(PlistFileTest, TheBadCopyKeepsTheBytesThatFailed)
{
    const QString file = fixture(QStringLiteral("truncated.plist"));
    const QByteArray failed = readBytes(file);

    {
        plist prefs(file);
        ASSERT_TRUE(QFile::remove(file));
        prefs.root->SetInteger(QStringLiteral("After"), 1);
        prefs.Save();
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        EXPECT_EQ(readBytes(file + QStringLiteral(".bad")), failed);
        EXPECT_EQ(QFileInfo(file + QStringLiteral(".bad")).permissions()
                      & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions());
        EXPECT_EQ(plist(file).root->GetInteger(QStringLiteral("After"), 0), 1);
        prefs.Save();
        EXPECT_FALSE(prefs.error);
    }

    QFile::remove(file + QStringLiteral(".bad"));
    writeBytes(file, failed);
    plist prefs(file);
    const QByteArray repaired = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                "<key>Repaired</key><true/>\n</dict>\n</plist>\n";
    writeBytes(file, repaired);
    prefs.Save();
    // The repaired file is someone's newer work: it stays, and the save says it could not write.
    EXPECT_TRUE(prefs.error);
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_EQ(readBytes(file), repaired);
    EXPECT_EQ(readBytes(file + QStringLiteral(".bad")), failed);
    prefs.Save();
    EXPECT_EQ(readBytes(file), repaired);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bad.2")));
}

TEST_F(PlistFileTest, TemporariesOfAKilledSaveAreRemovedAtTheNextLoad)
{
    const QString file = path(QStringLiteral("prefs.plist"));
    const QString left = file + QStringLiteral(".aB3xYz");
    const QString held = file + QStringLiteral(".Q1w2E3");
    const QString other = file + QStringLiteral(".backups");
    writeBytes(left, "secret");
    writeBytes(held, "being written");
    writeBytes(other, "the user's");
    QFile holder(held);
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    plist prefs(file);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(held));
    EXPECT_TRUE(QFileInfo::exists(other));
}

// A save through a link writes its temporary beside the file the link names, so that is where a
// killed save's leftover lies.
TEST_F(PlistFileTest, TemporariesOfAKilledSaveThroughALinkAreRemovedAtTheNextLoad)
{
    QDir(dir.path()).mkpath(QStringLiteral("links"));
    QDir(dir.path()).mkpath(QStringLiteral("real"));
    const QString link = path(QStringLiteral("links/settings.plist"));
    const QString real = path(QStringLiteral("real/prefs.plist"));
    writeBytes(real, "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n");
    ASSERT_EQ(::symlink("../real/prefs.plist", QFile::encodeName(link).constData()), 0);
    const QString besideReal = real + QStringLiteral(".aB3xYz");
    const QString besideLink = link + QStringLiteral(".Zz9Yy8");
    // Named after the link, not the file: no save of this file made it.
    const QString notOurs = path(QStringLiteral("real/settings.plist.aB3xYz"));
    for (const QString &leftover : {besideReal, besideLink, notOurs})
        writeBytes(leftover, "secret");
    plist prefs(link);
    EXPECT_FALSE(prefs.error);
    EXPECT_FALSE(QFileInfo::exists(besideReal));
    EXPECT_FALSE(QFileInfo::exists(besideLink));
    EXPECT_TRUE(QFileInfo::exists(notOurs));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// XML 1.0 cannot carry most control characters: a file holding one is damaged, and a key holding
// one is never written as another key.
TEST_F(PlistFileTest, CharactersXmlCannotCarry)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n";
    const QString file = path(QStringLiteral("prefs.plist"));
    const QList<QByteArray> damaged{"<key>A\x01</key><string>x</string>",
                                    "<key>A&#1;</key><string>x</string>",
                                    "<key>A</key><string>\x1f</string>",
                                    "<key>A</key><string>&#xFFFE;</string>",
                                    "<key>A</key><string>\xef\xbf\xbe</string>",
                                    "<key>A\xef\xbf\xbf</key><true/>",
                                    "<key>A</key><string><![CDATA[\x02]]></string>"};
    for (const QByteArray &entry : damaged) {
        writeBytes(file, head + entry + "\n</dict>\n</plist>\n");
        plist prefs(file);
        EXPECT_EQ(prefs.errorMessage, QStringLiteral("Not a plist file")) << entry.constData();
        EXPECT_TRUE(prefs.keepsBadCopy()) << entry.constData();
    }
    QFile::remove(file);

    plist prefs(file);
    prefs.root->SetString(QStringLiteral("A"), QStringLiteral("one"));
    prefs.Save();
    const QByteArray saved = readBytes(file);
    prefs.root->SetString(QStringLiteral("A\x01"), QStringLiteral("two"));
    prefs.Save();
    EXPECT_TRUE(prefs.error);
    EXPECT_EQ(prefs.errorMessage, QStringLiteral("Could not open file for saving"));
    EXPECT_EQ(readBytes(file), saved);

    prefs.root->Remove(QStringLiteral("A\x01"));
    prefs.root->SetString(QStringLiteral("B"),
                          QStringLiteral("b\x01"
                                         "c"));
    prefs.Save();
    EXPECT_TRUE(prefs.error);
    EXPECT_EQ(plist(file).root->GetString(QStringLiteral("B")), QStringLiteral("bc"));
}

// The file's array stays as it was when the program expects a dictionary there.
TEST_F(PlistFileTest, AnArrayWhereADictionaryIsExpectedNeverGrows)
{
    const QString file = path(QStringLiteral("prefs.plist"));
    writeBytes(file,
               "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>Connection</key><array><integer>1</integer><integer>2</integer>"
               "</array>\n</dict>\n</plist>\n");
    for (int start = 0; start < 3; ++start) {
        plist prefs(file);
        plistDict *connection = prefs.root->child(QStringLiteral("Connection"));
        EXPECT_EQ(connection->GetInteger(QStringLiteral("Baud"), 19200), 19200);
        connection->SetString(QStringLiteral("Port"), QStringLiteral("/dev/ttyS0"));
        EXPECT_EQ(connection->GetString(QStringLiteral("Port")), QStringLiteral("/dev/ttyS0"));
        connection->child(QStringLiteral("Inner"))->SetInteger(QStringLiteral("x"), 1);
        prefs.Save();
    }
    plist prefs(file);
    plistDict *connection = prefs.root->child(QStringLiteral("Connection"));
    EXPECT_TRUE(connection->isArray);
    EXPECT_EQ(connection->count(), 2);
    EXPECT_EQ(connection->GetInteger(QStringLiteral("1")), 2);
}

// Binary keys are texts of any characters: one holding NUL (which other readers once refused
// the whole file for) loads with the rest, and a save writes it back the same.
TEST_F(PlistFileTest, ABinaryKeyHoldingNulLoadsAndIsWrittenBack)
{
    for (const char *name : {"binary_key_nul_ascii.plist", "binary_key_nul_utf16.plist"}) {
        SCOPED_TRACE(name);
        const QString file = fixture(QString::fromLatin1(name));
        QStringList keys;
        {
            plist prefs(file);
            EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
            EXPECT_TRUE(prefs.isBinary);
            EXPECT_GT(prefs.root->count(), 4);
            for (int i = 0; i < prefs.root->count(); ++i)
                keys << prefs.root->types.Key(i);
            EXPECT_TRUE(std::any_of(keys.cbegin(), keys.cend(),
                                    [](const QString &key) { return key.contains(QChar(0)); }));
            prefs.Save();
            EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
            EXPECT_FALSE(prefs.keepsBadCopy());
        }
        plist again(file);
        EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
        EXPECT_TRUE(again.isBinary);
        QStringList after;
        for (int i = 0; i < again.root->count(); ++i)
            after << again.root->types.Key(i);
        EXPECT_EQ(after, keys);
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bad")));
    }
}

// Objects the store has no type for (a null, a set, a reference, a kind the form reserves) are
// kept whole and written back: a load of the saved file finds each as it was.
TEST_F(PlistFileTest, BinaryObjectsWithoutAStoreTypeAreKeptAndWrittenBack)
{
    // Root {"n": null, "s": set {1, 2}, "u": reference 5, "x": reserved kind, "t": "ok"}.
    std::vector<QByteArray> objects;
    objects.push_back(QByteArray(1, char(0xD5)) + ref(1) + ref(2) + ref(3) + ref(4) + ref(5)
                      + ref(6) + ref(7) + ref(10) + ref(11) + ref(12));
    for (const char *key : {"n", "s", "u", "x", "t"})
        objects.push_back(QByteArray(1, char(0x51)) + key);
    objects.push_back(QByteArray(1, char(0x00)));
    objects.push_back(QByteArray(1, char(0xC2)) + ref(8) + ref(9));
    objects.push_back(QByteArray("\x10\x01", 2));
    objects.push_back(QByteArray("\x10\x02", 2));
    objects.push_back(QByteArray("\x80\x05", 2));
    objects.push_back(QByteArray("\x73\xAA\xBB\xCC", 4));
    objects.push_back(QByteArray("\x52ok", 3));
    const QString file = path(QStringLiteral("prefs.plist"));
    writeBytes(file, binaryPlist(objects));

    QStringList kept;
    {
        plist prefs(file);
        ASSERT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        for (const char *key : {"n", "s", "u", "x"}) {
            EXPECT_EQ(prefs.root->GetType(QString::fromLatin1(key)), plistType::kBinaryObject)
                << key;
            kept << prefs.root->values.value(QString::fromLatin1(key));
        }
        EXPECT_EQ(prefs.root->GetString(QStringLiteral("t")), QStringLiteral("ok"));
        prefs.root->SetInteger(QStringLiteral("Added"), 1);
        prefs.Save();
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    }
    plist again(file);
    ASSERT_FALSE(again.error) << again.errorMessage.toStdString();
    EXPECT_TRUE(again.isBinary);
    QStringList after;
    for (const char *key : {"n", "s", "u", "x"})
        after << again.root->values.value(QString::fromLatin1(key));
    EXPECT_EQ(after, kept);
    // The reserved kind reaches to the next object: its three bytes came along.
    EXPECT_TRUE(QByteArray::fromBase64(kept[3].toLatin1()).contains("\x73\xAA\xBB\xCC"));
    EXPECT_EQ(again.root->GetInteger(QStringLiteral("Added"), 0), 1);
}

// A link that leads back to itself holds no settings: the load says so on standard error, and the
// first save writes a regular file in its place without keeping a copy of anything.
TEST_F(PlistFileTest, ALinkToItselfIsToldAndReplacedByARegularFile)
{
    const QString file = path(QStringLiteral("prefs.plist"));
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(file).constData()),
              0);
    ::testing::internal::CaptureStderr();
    {
        plist prefs(file);
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(prefs.error);
        EXPECT_EQ(prefs.errorMessage, QStringLiteral("Not a plist file"));
        EXPECT_NE(told.find(file.toStdString() + " is a link that leads back to itself"),
                  std::string::npos)
            << told;
        EXPECT_FALSE(prefs.keepsBadCopy());
        prefs.root->SetInteger(QStringLiteral("RefreshRate"), 30000);
        prefs.Save();
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    }
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("prefs.plist")});
    plist again(file);
    EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
    EXPECT_EQ(again.root->GetInteger(QStringLiteral("RefreshRate"), 0), 30000);
}

// A file the store cannot read whole is told on standard error, with its path, whatever the debug
// settings.
TEST_F(PlistFileTest, ARefusedFileIsToldOnStandardError)
{
    for (const char *name : {"binary_garbage.plist", "truncated.plist"}) {
        const QString file = fixture(QString::fromLatin1(name));
        ::testing::internal::CaptureStderr();
        plist prefs(file);
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(prefs.error) << name;
        EXPECT_NE(told.find(file.toStdString() + " could not be read whole"), std::string::npos)
            << told;
    }
    ::testing::internal::CaptureStderr();
    plist fine(fixture(QStringLiteral("binary_prefs.plist")));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string());
}

TEST_F(PlistFileTest, ARepeatedKeyInABinaryDictionaryIsReadOnceAndSavesCleanly)
{
    const QString file = fixture(QStringLiteral("binary_repeated_key.plist"));
    {
        plist prefs(file);
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        EXPECT_TRUE(prefs.isBinary);
        EXPECT_EQ(prefs.root->GetInteger(QStringLiteral("Absent"), 7), 7);
        prefs.Save();
        EXPECT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
    }
    plist again(file);
    EXPECT_FALSE(again.error) << again.errorMessage.toStdString();
    EXPECT_TRUE(again.isBinary);
}

// Keys and texts are held one byte a character when they can be, inside the entry when short:
// every length and alphabet around those limits comes back from both forms, is found by its key
// in a dictionary large enough to be indexed, and a long text written in parts (a surrogate pair
// and references on the part boundary) reads back whole.
TEST_F(PlistFileTest, KeysAndTextsOfEveryLengthAndAlphabetComeBack)
{
    QStringList texts{QString(),
                      QStringLiteral("a"),
                      QString(14, u'k'),
                      QString(15, u'k'),
                      QStringLiteral("caf\u00e9 \u00ff 14 chars"),
                      QStringLiteral("caf\u00e9 \u00ff 15 chars!"),
                      QStringLiteral("\u00b0C & <tag> \u20ac"),
                      QStringLiteral("\U0001F600 pair"),
                      QStringLiteral("true"),
                      QStringLiteral("line\r\nend\t")};
    QString longText(65535, u'x');
    longText += QStringLiteral("\U0001F600&<>");
    longText += QString(70000, u'\u00e9');
    longText += QString(70000, u'\u20ac');
    texts << longText;
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const QString file = path(binary ? QStringLiteral("b.plist") : QStringLiteral("x.plist"));
        {
            plist prefs(file);
            prefs.root->AddArray(QStringLiteral("list"));
            for (qsizetype i = 0; i < texts.size(); ++i) {
                prefs.root->child(QStringLiteral("list"))->AppendString(texts[i]);
                prefs.root->SetString(texts[i], texts[(i + 1) % texts.size()]);
            }
            prefs.Save();
            ASSERT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
            if (binary) {
                const std::optional<QByteArray> converted = BinaryPlist::fromXml(readBytes(file));
                ASSERT_TRUE(converted.has_value());
                writeBytes(file, *converted);
            }
        }
        plist prefs(file);
        ASSERT_FALSE(prefs.error) << prefs.errorMessage.toStdString();
        EXPECT_EQ(prefs.isBinary, binary);
        ASSERT_EQ(prefs.root->count(), texts.size() + 1);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(i);
            // Compared whole, so that a long text is not printed.
            EXPECT_TRUE(prefs.root->Exists(texts[i]));
            EXPECT_TRUE(prefs.root->types.Key(static_cast<int>(i) + 1) == texts[i]);
            EXPECT_TRUE(prefs.root->GetString(texts[i]) == texts[(i + 1) % texts.size()]);
            EXPECT_TRUE(prefs.root->child(QStringLiteral("list"))->GetString(QString::number(i))
                        == texts[i]);
        }
        EXPECT_FALSE(prefs.root->Exists(QString(16, u'k')));
        EXPECT_FALSE(prefs.root->Exists(QStringLiteral("caf\u00e9")));
        // A second save gives the same bytes.
        const QByteArray first = readBytes(file);
        prefs.Save();
        EXPECT_EQ(readBytes(file), first);
    }
}
