/*
 * Runs the simulator program as a child process and checks it from outside: the pseudo-terminal
 * path it prints as its first line, the link it makes to that path, the console's replies on that
 * terminal, its fault options from the command line and from lines on its standard input, and its
 * exit codes. startSim launches the program and reads the path. exchange opens the device anew for
 * each request, makes it raw at 19200 baud, writes the request and reads the reply under a poll
 * bound, then closes it.
 */
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString simProgram()
{
    return testsupport::binPath(QStringLiteral("cirrulon-sim"));
}

// Starts the program and returns the device path it prints first.
QString startSim(QProcess &process, const QStringList &arguments)
{
    process.start(simProgram(), arguments);
    if (!process.waitForStarted(10000))
        return {};
    // Waits through the event loop until a whole line is buffered; an empty result tells the
    // caller the start failed, and the tests' checks on the path then catch it.
    if (!testsupport::waitUntil([&] { return process.canReadLine(); }))
        return {};
    return QString::fromLocal8Bit(process.readLine()).trimmed();
}

// One blocking exchange on a raw descriptor, bounded by poll().
QByteArray exchange(const QString &device, const QByteArray &request, int expected)
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and O_CLOEXEC
    // keeps the descriptor out of any child started later.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return "<cannot open>";
    termios settings{};
    tcgetattr(fd, &settings);
    // Raw mode turns off echo and line editing, so "\r" goes out as one byte and the reply's bytes
    // come back unchanged.
    cfmakeraw(&settings);
    cfsetspeed(&settings, B19200);
    tcsetattr(fd, TCSANOW, &settings);
    QByteArray reply;
    if (::write(fd, request.constData(), size_t(request.size())) == request.size()) {
        pollfd readable{fd, POLLIN, 0};
        // Stops once `expected` bytes have arrived, after 5 s of silence, or on a poll error, so a
        // console that stays silent yields a short or empty reply instead of a hang.
        while (reply.size() < expected && ::poll(&readable, 1, 5000) > 0) {
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            reply.append(buffer, n);
        }
    }
    ::close(fd);
    return reply;
}

} // namespace

TEST(SimProgram, PrintsThePathLinksItAndCleansUpOnSigterm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("console"));
    // An earlier run's link is replaced.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent"), link));

    QProcess process;
    const QString device = startSim(process, {"--quiet", "--link", link, "--seed", "9"});
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/pts/"))) << device.toStdString();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), device);
    EXPECT_EQ(exchange(link, "\r", 2), "\n\r");
    // With the no-ack fault the same request gives 99 bytes starting "LOO", one byte fewer.
    EXPECT_EQ(exchange(link, "LOOP 1\r", 100).size(), 100);

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // terminate() sends SIGTERM, and the program must still exit with code 0 and remove the link.
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link is removed on exit";
}

TEST(SimProgram, FaultFromTheCommandLineAndAtRunTime)
{
    QProcess process;
    const QString device = startSim(process, {"--quiet", "--fault", "no-ack", "--dashed"});
    ASSERT_FALSE(device.isEmpty());
    const QByteArray loop = exchange(device, "LOOP 1\r", 99);
    ASSERT_EQ(loop.size(), 99);
    EXPECT_TRUE(loop.startsWith("LOO"));
    EXPECT_EQ(quint8(loop[33]), 0xFF) << "outside humidity dashed";

    // The second line undoes the first, so the wake-up below succeeds only after both have been
    // read.
    process.write("fault no-answer\n");
    process.write("fault none\n");
    ASSERT_TRUE(process.waitForBytesWritten(5000));
    // The commands are read in order; once the last has taken effect the console answers.
    QByteArray wake;
    // While no-answer holds, each try waits out exchange's 5 s poll and returns empty, so only
    // about two tries fit in waitUntil's bound.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        wake = exchange(device, "\r", 2);
        return wake == "\n\r";
    }));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(SimProgram, HangUpFaultEndsTheProgram)
{
    QProcess process;
    const QString device = startSim(process, {"--quiet", "--fault", "hang-up"});
    ASSERT_FALSE(device.isEmpty());
    struct stat before
    {
    };
    // The node's change time is recorded so that a terminal later found at the same path can be
    // told apart from this one.
    ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &before), 0);
    exchange(device, "\r", 2);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    // Tests running beside this one open pseudo-terminals too and may be given the freed number
    // at once: such a terminal is a new node, made after the simulator's.
    struct stat after
    {
    };
    // A failing stat means the node is gone, which passes without a check.
    if (::stat(QFile::encodeName(device).constData(), &after) == 0) {
        EXPECT_TRUE(after.st_ctim.tv_sec != before.st_ctim.tv_sec
                    || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            << "the simulator's terminal is still there";
    }
}

TEST(SimProgram, RefusesBadOptions)
{
    const QStringList bad[] = {
        {"--fault", "sometimes"},
        {"--fault", "answer-on-try"},
        {"--seed", "-3"},
        {"--seed", "12x"},
    };
    for (const QStringList &arguments : bad) {
        QProcess process;
        process.start(simProgram(), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        // Each refused option must give exit code 2 and print no device path on standard output.
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}
