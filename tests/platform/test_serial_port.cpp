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
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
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
