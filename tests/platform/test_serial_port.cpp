#include "serial_port.h"

#include "console_packets.h"
#include "console_simulator.h"
#include "lambda_thread.h"
#include "test_support.h"
#include "thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <optional>

using testsupport::waitUntil;

namespace {

using testsupport::LambdaThread;

// The port against the simulator on a pty at 19200 bit/s, paced.
class SerialPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        port.setPortName(sim.slavePath());
        port.setBaudRate(19200);
        ASSERT_TRUE(port.Open()) << port.lastError().toStdString();
    }

    // Writes a request the way the console conversation does, then collects the reply the
    // simulator gives until all of it has arrived.
    QByteArray exchange(const QByteArray &request)
    {
        QSignalSpy handled(&sim, &ConsoleSimulator::requestHandled);
        port.Write(request);
        port.XmitWait();
        port.Flush();
        if (!waitUntil([&] { return !handled.isEmpty(); }))
            return "<not handled>";
        const QByteArray expected = handled.last().at(1).toByteArray();
        QByteArray reply;
        waitUntil([&] {
            port.Poll();
            reply += port.ReadAll();
            return reply.size() >= expected.size() && !sim.isSending();
        });
        return reply;
    }

    ConsoleSimulator sim;
    SerialPort port;
};

// Lets the event loop run for a span without spinning, to show that nothing more happens in it.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

TEST(SerialPortCodes, BaudCodesAndRates)
{
    const int rates[] = {300,  600,   1200,  1800,  2400,  3600,  4800,   7200,
                         9600, 14400, 19200, 28800, 38400, 57600, 115200, 230400};
    for (int code = 0; code < int(std::size(rates)); ++code) {
        EXPECT_EQ(SerialPort::rateForCode(code), rates[code]) << code;
        EXPECT_EQ(SerialPort::codeForRate(rates[code]), code) << rates[code];
    }
    EXPECT_EQ(SerialPort::rateForCode(-1), 0);
    EXPECT_EQ(SerialPort::rateForCode(16), 0);
    EXPECT_EQ(SerialPort::codeForRate(12345), -1);
    EXPECT_EQ(SerialPort::codeForRate(0), -1);

    SerialPort port;
    port.setBaudCode(SerialPort::Baud2400);
    EXPECT_EQ(port.baudRate(), 2400);
    EXPECT_EQ(port.baudCode(), SerialPort::Baud2400);
    port.setBaudCode(99);
    EXPECT_EQ(port.baudRate(), 2400) << "an unknown code keeps the rate";
}

TEST(SerialPortList, EnvironmentPathsComeFirstWithoutRepeats)
{
    qputenv("CIRRULON_SERIAL_PORTS", "/tmp/sim-b:/tmp/sim-a::/tmp/sim-b");
    const QStringList ports = systemSerialPorts();
    qunsetenv("CIRRULON_SERIAL_PORTS");
    ASSERT_GE(ports.size(), 2);
    EXPECT_EQ(ports.mid(0, 2), QStringList({"/tmp/sim-b", "/tmp/sim-a"}));
    EXPECT_EQ(ports.size(), QSet<QString>(ports.begin(), ports.end()).size());
    const QStringList system = ports.mid(2);
    QStringList sorted = system;
    sorted.sort();
    EXPECT_EQ(system, sorted);
}

TEST(SerialPortOpen, MissingDeviceFailsQuietly)
{
    SerialPort port;
    QSignalSpy closed(&port, &SerialPort::closedOnError);
    port.setPortName(QStringLiteral("/nonexistent/ttyNothing"));
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.lastError().isEmpty());
    port.Write("\r");
    port.XmitWait();
    port.Flush();
    port.Poll();
    EXPECT_TRUE(port.ReadAll().isEmpty());
    EXPECT_TRUE(closed.isEmpty());

    SerialPort unnamed;
    EXPECT_FALSE(unnamed.Open());
}

TEST(SerialPortFailure, SystemErrorsMapToCauses)
{
    const struct
    {
        int systemError;
        int openError;
        PortFailure cause;
    } cases[] = {
        {ENOENT, ENOENT, PortFailure::NoSuchDevice},
        {ENODEV, ENODEV, PortFailure::NoSuchDevice},
        {ENXIO, ENXIO, PortFailure::NoSuchDevice},
        {EACCES, EACCES, PortFailure::PermissionDenied},
        {EPERM, EACCES, PortFailure::PermissionDenied},
        {EBUSY, EBUSY, PortFailure::Busy},
        // The path may be used, yet the open was refused: another program's lock or hold.
        {0, EBUSY, PortFailure::Busy},
        {0, EACCES, PortFailure::Busy},
        {0, ENOENT, PortFailure::NoSuchDevice},
        {0, ENXIO, PortFailure::NoSuchDevice},
        {0, ENOTTY, PortFailure::Other},
        {0, 0, PortFailure::None},
        {EIO, EIO, PortFailure::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(portFailureFor(c.systemError, c.openError), c.cause)
            << c.systemError << " " << c.openError;
    EXPECT_EQ(portFailureText(PortFailure::None), QString());
    EXPECT_EQ(portFailureText(PortFailure::NoSuchDevice), QStringLiteral("no such device"));
    EXPECT_TRUE(portFailureText(PortFailure::PermissionDenied).contains(QStringLiteral("dialout")));
    EXPECT_TRUE(portFailureText(PortFailure::Busy).startsWith(QStringLiteral("busy")));
}

namespace {

// The warnings of the serial category, as they reach stderr.
QStringList g_serialWarnings;

void recordSerialWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && QByteArray(context.category) == "cirrulon.serial")
        g_serialWarnings << text;
}

// Sends the wake-up and collects the console's two-byte answer, or what came before the bound.
QByteArray wakeAnswer(SerialPort &port)
{
    port.Write("\r");
    port.XmitWait();
    QByteArray wake;
    waitUntil([&] {
        port.Poll();
        wake += port.ReadAll();
        return wake.size() >= 2;
    });
    return wake;
}

} // namespace

// A poll reopens a missing port every time: stderr hears of it once per cause, not per poll.
TEST_F(SerialPortTest, AFailingOpenIsReportedOncePerChangeOfCause)
{
    g_serialWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordSerialWarnings);
    SerialPort other;
    other.setPortName(QStringLiteral("/nonexistent/ttyNothing"));
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_FALSE(other.Open());
        EXPECT_EQ(other.lastFailure(), PortFailure::NoSuchDevice);
    }
    EXPECT_EQ(g_serialWarnings.size(), 1);
    EXPECT_TRUE(other.lastError().contains(QStringLiteral("no such device")))
        << other.lastError().toStdString();

    // The fixture's port holds the simulator's device.
    other.setPortName(sim.slavePath());
    for (int poll = 0; poll < 2; ++poll) {
        EXPECT_FALSE(other.Open());
        EXPECT_EQ(other.lastFailure(), PortFailure::Busy) << other.lastError().toStdString();
    }
    EXPECT_EQ(g_serialWarnings.size(), 2);

    // Once it has opened, the same cause is news again.
    port.Close();
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(other.lastFailure(), PortFailure::None);
    other.setPortName(QStringLiteral("/nonexistent/ttyNothing"));
    EXPECT_FALSE(other.Open());
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_serialWarnings.size(), 3) << g_serialWarnings.join(u'\n').toStdString();
}

// A device that talks on its own into a port nobody reads: the port keeps a bounded buffer and
// the kernel holds the line back, instead of the program taking in everything.
TEST(SerialPortFlood, UnreadInputIsBounded)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString slavePath = QString::fromLocal8Bit(::ptsname(master));
    SerialPort port;
    port.setPortName(slavePath);
    port.setBaudRate(230400);
    ASSERT_TRUE(port.Open()) << port.lastError().toStdString();

    QByteArray chunk(4096, '\0');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 37 + 11);
    qint64 written = 0;
    const qint64 unbounded = 16 * SerialPort::kReadBufferBytes;
    QElapsedTimer elapsed;
    elapsed.start();
    // Writes until the line refuses more for a while (the kernel holding it back) or, without a
    // bound on the reader's side, until far more than the bound has gone in.
    QElapsedTimer refused;
    while (written < unbounded && elapsed.elapsed() < 5000) {
        const ssize_t n = ::write(master, chunk.constData(), size_t(chunk.size()));
        if (n > 0) {
            written += n;
            refused.invalidate();
        } else if (!refused.isValid()) {
            refused.start();
        } else if (refused.elapsed() > 300) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_LT(written, unbounded);
    port.Poll();
    const QByteArray taken = port.ReadAll();
    EXPECT_LE(taken.size(), SerialPort::kReadBufferBytes);
    EXPECT_GT(taken.size(), 0);
    port.Close();
    ::close(master);
}

TEST_F(SerialPortTest, WakeUpIsAnswered)
{
    EXPECT_EQ(exchange("\r"), "\n\r");
    EXPECT_EQ(sim.received(), "\r") << "exactly one CR on the wire";
}

TEST_F(SerialPortTest, OpeningTwiceSucceedsAndCloseReopens)
{
    EXPECT_TRUE(port.Open());
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(exchange("\r"), "\n\r");
    port.Close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(exchange("\r"), "\n\r");
}

TEST_F(SerialPortTest, LoopOneGivesAckAndAGoodPacket)
{
    ASSERT_EQ(exchange("\r"), "\n\r");
    const QByteArray reply = exchange("LOOP 1\r");
    ASSERT_EQ(reply.size(), 100);
    EXPECT_EQ(reply[0], '\x06');
    EXPECT_TRUE(reply.mid(1).startsWith("LOO"));
    EXPECT_EQ(consolepackets::crc16(reply.mid(1)), 0);
    EXPECT_EQ(sim.received(), "\rLOOP 1\r");
}

TEST_F(SerialPortTest, EachFaultModeBehavesAsNamed)
{
    using F = ConsoleSimulator::Fault;
    struct Case
    {
        const char *name;
        F fault;
        std::function<void(const QByteArray &wake, const QByteArray &loop)> check;
    };
    const Case cases[] = {
        {"none", F::None,
         [](const QByteArray &wake, const QByteArray &loop) {
             EXPECT_EQ(wake, "\n\r");
             ASSERT_EQ(loop.size(), 100);
             EXPECT_EQ(consolepackets::crc16(loop.mid(1)), 0);
         }},
        {"no-answer", F::NoAnswer,
         [](const QByteArray &wake, const QByteArray &loop) {
             EXPECT_EQ(wake, "");
             EXPECT_EQ(loop, "");
         }},
        {"no-ack", F::NoAck,
         [](const QByteArray &wake, const QByteArray &loop) {
             EXPECT_EQ(wake, "\n\r");
             ASSERT_EQ(loop.size(), 99);
             EXPECT_TRUE(loop.startsWith("LOO"));
             EXPECT_EQ(consolepackets::crc16(loop), 0);
         }},
        {"truncated", F::Truncated,
         [](const QByteArray &wake, const QByteArray &loop) {
             EXPECT_EQ(wake, "\n\r");
             EXPECT_GT(loop.size(), 1);
             EXPECT_LT(loop.size(), 100);
             EXPECT_EQ(loop[0], '\x06');
         }},
        {"bad-crc", F::BadCrc,
         [](const QByteArray &wake, const QByteArray &loop) {
             EXPECT_EQ(wake, "\n\r");
             ASSERT_EQ(loop.size(), 100);
             EXPECT_EQ(loop[0], '\x06');
             EXPECT_TRUE(loop.mid(1).startsWith("LOO"));
             EXPECT_NE(consolepackets::crc16(loop.mid(1)), 0);
         }},
        {"extra-bytes", F::ExtraBytes,
         [](const QByteArray &wake, const QByteArray &loop) {
             EXPECT_EQ(wake, "\n\r");
             ASSERT_GT(loop.size(), 100);
             EXPECT_EQ(consolepackets::crc16(loop.mid(1, 99)), 0);
         }},
        {"lead-lf-cr", F::LeadLfCr,
         [](const QByteArray &wake, const QByteArray &loop) {
             EXPECT_EQ(wake, "\n\r");
             ASSERT_EQ(loop.size(), 102);
             EXPECT_TRUE(loop.startsWith("\n\r\x06LOO"));
         }},
        {"nak", F::Nak,
         [](const QByteArray &wake, const QByteArray &loop) {
             EXPECT_EQ(wake, "\n\r");
             ASSERT_EQ(loop.size(), 100);
             EXPECT_TRUE(loop.startsWith("\x15LOO"));
         }},
        {"garbage", F::Garbage,
         [](const QByteArray &wake, const QByteArray &loop) {
             EXPECT_EQ(wake, "\n\r");
             ASSERT_EQ(loop.size(), 100);
             EXPECT_NE(loop[0], '\x06');
             EXPECT_NE(consolepackets::crc16(loop.mid(1)), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.setFault(c.fault);
        const QByteArray wake = exchange("\r");
        const QByteArray loop = exchange("LOOP 1\r");
        c.check(wake, loop);
    }
}

TEST_F(SerialPortTest, AnswerOnTryAnswersOnlyThatTry)
{
    sim.setFault(ConsoleSimulator::Fault::AnswerOnTry, 3);
    EXPECT_EQ(exchange("\r"), "");
    EXPECT_EQ(exchange("\r"), "");
    EXPECT_EQ(exchange("\r"), "\n\r");
    EXPECT_EQ(exchange("LOOP 1\r").size(), 100);
    EXPECT_EQ(exchange("\r"), "") << "a new conversation counts from 1 again";
}

TEST_F(SerialPortTest, HangUpClosesThePortOnce)
{
    QSignalSpy closed(&port, &SerialPort::closedOnError);
    sim.setFault(ConsoleSimulator::Fault::HangUp);
    port.Write("\r");
    port.XmitWait();
    ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.lastError().isEmpty());
    runEventLoopFor(300);
    EXPECT_EQ(closed.size(), 1);
}

// A read notification can come after a Poll has taken the bytes it announced: finding nothing to
// read is no lost device. The line must stay open, and the next reply must still be read.
TEST_F(SerialPortTest, ANotificationWhoseBytesWereAlreadyReadKeepsThePortOpen)
{
    QSignalSpy closed(&port, &SerialPort::closedOnError);
    ASSERT_EQ(exchange("\r"), "\n\r");
    QSocketNotifier *readNotifier = nullptr;
    for (QSocketNotifier *notifier : port.findChildren<QSocketNotifier *>()) {
        if (notifier->type() == QSocketNotifier::Read)
            readNotifier = notifier;
    }
    ASSERT_NE(readNotifier, nullptr);
    QEvent activation(QEvent::SockAct);
    QCoreApplication::sendEvent(readNotifier, &activation);
    runEventLoopFor(50);
    EXPECT_TRUE(port.isOpen()) << port.lastError().toStdString();
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(exchange("\r"), "\n\r");
}

// A device unplugged while the port held unread input (its notifier then waits for a Poll) and
// plugged in again under the same path: the next Open finds the old descriptor hung up and opens
// the device anew, so the poll that comes next works at once.
TEST(SerialPortReplug, OpenReopensADeviceThatHungUpWhileIdle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("console"));
    ConsoleSimulator first;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(QFile::link(first.slavePath(), link));
    SerialPort port;
    QStringList closed;
    QObject::connect(&port, &SerialPort::closedOnError,
                     [&](const QString &reason) { closed << reason; });
    port.setPortName(link);
    ASSERT_TRUE(port.Open());
    first.putOnLine("unread");
    runEventLoopFor(50);
    first.stop();

    ConsoleSimulator second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(second.slavePath(), link));
    ASSERT_TRUE(port.Open()) << port.lastError().toStdString();
    EXPECT_EQ(wakeAnswer(port), "\n\r");
    EXPECT_EQ(second.received(), "\r");
}

TEST_F(SerialPortTest, PacedAtTheLineRate)
{
    port.setBaudRate(1200);
    EXPECT_EQ(sim.lineRate(), 1200) << "the rate reached the line";
    ASSERT_EQ(exchange("\r"), "\n\r");
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = exchange("LOOP 1\r");
    ASSERT_EQ(reply.size(), 100);
    // 99 bytes at 1200 bit/s need 825 ms on a real line; a lower bound shows the pacing.
    EXPECT_GE(clock.elapsed(), 700);
}

TEST_F(SerialPortTest, CustomRateReachesTheLine)
{
    port.Close();
    port.setBaudCode(SerialPort::Baud14400);
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(sim.lineRate(), 14400);
    EXPECT_EQ(exchange("\r"), "\n\r");
}

TEST_F(SerialPortTest, FlushKeepsReceivedBytesAndResetDropsThem)
{
    ASSERT_EQ(exchange("\r"), "\n\r");
    port.Write("\r");
    port.XmitWait();
    ASSERT_TRUE(waitUntil([&] { return sim.bytesSent() == 4 && !sim.isSending(); }));
    QByteArray early;
    ASSERT_TRUE(waitUntil([&] {
        port.Poll();
        early = port.ReadAll();
        return !early.isEmpty();
    }));
    // Put a byte back in our buffer by reading only once the whole answer is in.
    port.Write("\r");
    port.XmitWait();
    ASSERT_TRUE(waitUntil([&] { return sim.bytesSent() == 6 && !sim.isSending(); }));
    runEventLoopFor(200);
    port.Poll();
    port.Flush();
    EXPECT_EQ(early + port.ReadAll(), "\n\r\n\r") << "Flush kept what had arrived";

    port.Write("\r");
    port.XmitWait();
    ASSERT_TRUE(waitUntil([&] { return sim.bytesSent() == 8 && !sim.isSending(); }));
    runEventLoopFor(200);
    port.Poll();
    const QString name = port.portName();
    port.Reset();
    EXPECT_TRUE(port.isOpen()) << "the port test talks on the port right after Reset";
    EXPECT_EQ(port.portName(), name);
    EXPECT_EQ(port.baudRate(), 19200);
    EXPECT_TRUE(port.ReadAll().isEmpty());
    EXPECT_EQ(exchange("\r"), "\n\r");
}

TEST_F(SerialPortTest, SwitchingThePortClosesTheOldOne)
{
    ConsoleSimulator other;
    ASSERT_TRUE(other.start());
    port.setPortName(other.slavePath());
    EXPECT_FALSE(port.isOpen());
    ASSERT_TRUE(port.Open());
    port.Write("\r");
    port.XmitWait();
    ASSERT_TRUE(waitUntil([&] { return other.received() == "\r"; }));
    EXPECT_TRUE(sim.received().isEmpty());
}

TEST_F(SerialPortTest, ConversationInAFiber)
{
    QByteArray wake;
    QByteArray loop;
    LambdaThread conversation([&] {
        const auto ask = [&](const QByteArray &request, int size) {
            port.Write(request);
            port.XmitWait();
            port.Flush();
            QByteArray reply;
            for (int turn = 0; turn < 200 && reply.size() < size; ++turn) {
                sleepRealMs(10);
                port.Poll();
                reply += port.ReadAll();
            }
            return reply;
        };
        wake = ask("\r", 2);
        loop = ask("LOOP 1\r", 100);
    });
    conversation.Run();
    ASSERT_TRUE(waitUntil([&] { return conversation.State() == Thread::NotRunning; }));
    EXPECT_EQ(wake, "\n\r");
    ASSERT_EQ(loop.size(), 100);
    EXPECT_EQ(consolepackets::crc16(loop.mid(1)), 0);
}

TEST_F(SerialPortTest, XmitWaitInAFiberReturnsOnceTheBytesLeft)
{
    port.setBaudRate(1200);
    bool done = false;
    qint64 sentAtReturn = -1;
    LambdaThread writer([&] {
        port.Write(QByteArray(60, 'x'));
        port.XmitWait();
        sentAtReturn = port.isOpen() ? 0 : -2;
        done = true;
    });
    writer.Run();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(sentAtReturn, 0);
    // The pty hands written bytes straight to the simulator once they left our buffers.
    ASSERT_TRUE(waitUntil([&] { return sim.received().size() == 60; }));
}

// A fiber waiting on the line is woken by the reply's first byte, long before its deadline; on a
// silent line the wait ends at the deadline with nothing; a port closed meanwhile ends it at once.
TEST_F(SerialPortTest, WaitReadableEndsAtTheFirstByteOrAtItsDeadline)
{
    // Far longer than any case here may take: a wait that runs to it fails the bound below.
    constexpr int kLongWaitMs = 60000;
    const struct
    {
        const char *name;
        std::function<void()> during;
        bool readable;
    } cases[] = {
        {"reply", [&] { port.Write("\r"); }, true},
        {"bytes put on the line", [&] { sim.putOnLine("xyz"); }, true},
        {"port closed", [&] { QTimer::singleShot(20, &sim, [&] { port.Close(); }); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(port.Open());
        port.ReadAll();
        std::optional<bool> readable;
        LambdaThread reader([&] {
            c.during();
            readable = port.WaitReadable(kLongWaitMs);
        });
        reader.Run();
        ASSERT_TRUE(waitUntil([&] { return readable.has_value(); }, kLongWaitMs / 4));
        EXPECT_EQ(*readable, c.readable);
        ASSERT_TRUE(waitUntil([&] { return !sim.isSending(); }));
    }

    // Nothing comes: the wait takes its time and says so.
    ASSERT_TRUE(port.Open());
    port.ReadAll();
    std::optional<bool> readable;
    QElapsedTimer waited;
    LambdaThread silent([&] {
        waited.start();
        readable = port.WaitReadable(150);
    });
    silent.Run();
    ASSERT_TRUE(waitUntil([&] { return readable.has_value(); }));
    EXPECT_FALSE(*readable);
    // A precise timer may fire a millisecond early; a wait cut short is far shorter.
    EXPECT_GE(waited.elapsed(), 140);
}

TEST(SerialPortProcess, KilledSimulatorClosesThePortOnceAndStaysIdle)
{
    QProcess process;
    process.start(testsupport::binPath(QStringLiteral("cirrulon-sim")),
                  {QStringLiteral("--quiet"), QStringLiteral("--seed"), QStringLiteral("4")});
    ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return process.canReadLine(); }));
    const QString path = QString::fromLocal8Bit(process.readLine()).trimmed();
    ASSERT_TRUE(path.startsWith(QStringLiteral("/dev/pts/"))) << path.toStdString();

    SerialPort port;
    QSignalSpy closed(&port, &SerialPort::closedOnError);
    port.setPortName(path);
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(wakeAnswer(port), "\n\r");

    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
    EXPECT_FALSE(port.isOpen());

    // A vanished device must leave the process idle: no further errors, almost no CPU.
    const double before = cpuSeconds();
    runEventLoopFor(2000);
    const double used = cpuSeconds() - before;
    EXPECT_EQ(closed.size(), 1);
    EXPECT_LT(used, 0.2) << "CPU seconds used while idle";
}

namespace {

// A pseudo-terminal whose master side the test holds, as a stand-in for a serial adapter: what
// the port writes arrives at the master, and the line's settings are read through it.
class LineUnderTest
{
public:
    LineUnderTest()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~LineUnderTest()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    LineUnderTest(const LineUnderTest &) = delete;
    LineUnderTest &operator=(const LineUnderTest &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

    // Sets the line as a GPS reader leaves it: 4800 bit/s, canonical input with echo.
    bool setAsFound() const
    {
        const int slave = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOCTTY);
        if (slave < 0)
            return false;
        termios settings{};
        bool done = ::tcgetattr(slave, &settings) == 0;
        settings.c_lflag |= ICANON | ECHO;
        settings.c_iflag |= ICRNL;
        ::cfsetispeed(&settings, B4800);
        ::cfsetospeed(&settings, B4800);
        done = done && ::tcsetattr(slave, TCSANOW, &settings) == 0;
        ::close(slave);
        return done;
    }

    // The line's settings as the kernel holds them, as one comparable text.
    std::string settings() const
    {
        termios t{};
        if (::tcgetattr(m_master, &t) != 0)
            return "<no settings>";
        std::string text = std::to_string(t.c_iflag) + ' ' + std::to_string(t.c_oflag) + ' '
            + std::to_string(t.c_cflag) + ' ' + std::to_string(t.c_lflag) + ' '
            + std::to_string(::cfgetispeed(&t)) + ' ' + std::to_string(::cfgetospeed(&t));
        for (const cc_t c : t.c_cc)
            text += ' ' + std::to_string(c);
        return text;
    }

    // What the port has written to the line and nobody has read yet.
    QByteArray written() const
    {
        QByteArray bytes;
        char buffer[256];
        for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    }

private:
    int m_master = -1;
    QString m_path;
};

// A program of its own that holds the line open until the test ends.
struct HoldingProgram
{
    QProcess process;

    bool start(const QString &linePath)
    {
        process.setStandardInputFile(linePath);
        process.start(QStringLiteral("sleep"), {QStringLiteral("300")});
        return process.waitForStarted(10000);
    }
    ~HoldingProgram()
    {
        process.kill();
        process.waitForFinished(10000);
    }
};

} // namespace

// A port that found no console and closes puts the line back: a GPS reader that comes later finds
// the rate and mode it set, not the console's.
TEST(SerialPortRestore, ALineIsLeftAsItWasFound)
{
    LineUnderTest line;
    ASSERT_TRUE(line.isValid());
    ASSERT_TRUE(line.setAsFound());
    const std::string found = line.settings();

    SerialPort port;
    port.setPortName(line.path());
    port.setBaudRate(19200);
    ASSERT_TRUE(port.Open()) << port.lastError().toStdString();
    EXPECT_NE(line.settings(), found) << "open: the console's raw 19200";
    port.Write("\r");
    port.XmitWait();
    EXPECT_EQ(line.written(), QByteArray("\r"));
    port.Close();
    EXPECT_EQ(line.settings(), found);

    // A switch to another device leaves the first one as found too.
    ASSERT_TRUE(port.Open());
    port.setPortName(QStringLiteral("/nonexistent/ttyNothing"));
    EXPECT_EQ(line.settings(), found);
}

// Another program holding the line: the port neither sets nor writes it, says what holds it, and
// says it once however often it is tried; a line freed later opens as any other.
TEST(SerialPortHeld, ALineAnotherProgramHoldsIsNeitherSetNorWritten)
{
    LineUnderTest line;
    ASSERT_TRUE(line.isValid());
    ASSERT_TRUE(line.setAsFound());
    const std::string found = line.settings();

    g_serialWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordSerialWarnings);
    {
        HoldingProgram holder;
        ASSERT_TRUE(holder.start(line.path()));
        const QString pid = QString::number(holder.process.processId());
        SerialPort port;
        port.setPortName(line.path());
        for (int retest = 0; retest < 3; ++retest) {
            EXPECT_FALSE(port.Open());
            EXPECT_EQ(port.lastFailure(), PortFailure::Busy);
            port.Write("\r");
            port.XmitWait();
        }
        EXPECT_EQ(port.holder(), QStringLiteral("sleep (pid %1) has it open").arg(pid));
        ASSERT_EQ(g_serialWarnings.size(), 1) << g_serialWarnings.join(u'\n').toStdString();
        EXPECT_TRUE(g_serialWarnings[0].contains(port.holder()))
            << g_serialWarnings[0].toStdString();
        EXPECT_EQ(line.written(), QByteArray());
        EXPECT_EQ(line.settings(), found);
    }
    // The holder has ended.
    SerialPort port;
    port.setPortName(line.path());
    EXPECT_TRUE(waitUntil([&] { return port.Open(); })) << port.lastError().toStdString();
    qInstallMessageHandler(previous);
}

// Exclusive use set by a holder that this program cannot see (root opens such a line anyway):
// the line is left as it is.
TEST(SerialPortHeld, ALineInExclusiveUseIsNeitherSetNorWritten)
{
    LineUnderTest line;
    ASSERT_TRUE(line.isValid());
    ASSERT_TRUE(line.setAsFound());
    const std::string found = line.settings();
    // The test's own descriptor stands for the unseen holder: a program's own are never counted.
    const int holder = ::open(QFile::encodeName(line.path()).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);

    SerialPort port;
    port.setPortName(line.path());
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.lastFailure(), PortFailure::Busy) << port.lastError().toStdString();
    port.Write("\r");
    EXPECT_EQ(line.written(), QByteArray());
    EXPECT_EQ(line.settings(), found);
    ::ioctl(holder, TIOCNXCL);
    ::close(holder);
    EXPECT_TRUE(port.Open()) << port.lastError().toStdString();
}

// A lock file in the UUCP style with a live owner marks the line busy; one whose owner has died
// is stale and ignored. Only where the lock folder may be written (as root in CI).
TEST(SerialPortHeld, ALockFileWithALiveOwnerMarksTheLineBusy)
{
    LineUnderTest line;
    ASSERT_TRUE(line.isValid());
    const QString lockFolder = QStringLiteral("/run/lock");
    if (::access(QFile::encodeName(lockFolder).constData(), W_OK) != 0)
        GTEST_SKIP() << "the lock folder may not be written here";
    const QString lockPath
        = lockFolder + QStringLiteral("/LCK..") + QFileInfo(line.path()).fileName();
    ASSERT_FALSE(QFile::exists(lockPath));
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{lockPath};
    const std::string found = line.settings();

    QProcess owner;
    owner.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(owner.waitForStarted(10000));
    const qint64 pid = owner.processId();
    {
        QFile lock(lockPath);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // The HDB layout: the owner's pid in ten columns and a line end.
        lock.write(QStringLiteral("%1\n").arg(pid, 10).toLatin1());
    }
    SerialPort port;
    port.setPortName(line.path());
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.lastFailure(), PortFailure::Busy);
    EXPECT_EQ(port.holder(),
              QStringLiteral("sleep (pid %1) holds its lock file %2").arg(pid).arg(lockPath));
    EXPECT_EQ(line.settings(), found);

    owner.kill();
    ASSERT_TRUE(owner.waitForFinished(10000));
    EXPECT_TRUE(port.Open()) << port.lastError().toStdString();
}
