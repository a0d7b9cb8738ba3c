#include "conversation.h"

#include "lambda_thread.h"
#include "serial_port.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace weatherMod;

namespace {

// Returns from a wait of the calling thread so far: the kernel's count of its voluntary context
// switches.
long wakeUpsOfThisThread()
{
    QFile status(QStringLiteral("/proc/thread-self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return -1;
}

// A pseudo-terminal whose far end the test writes as the console would.
struct PtyLine
{
    PtyLine()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slavePath = QString::fromLocal8Bit(::ptsname(master));
    }
    ~PtyLine()
    {
        if (master >= 0)
            ::close(master);
    }
    // Plain writes without allocating, so that a writer thread never contends with the reader for
    // the heap.
    bool put(const char *bytes, size_t size) const
    {
        ssize_t n;
        do {
            n = ::write(master, bytes, size);
        } while (n < 0 && errno == EINTR);
        return n == ssize_t(size);
    }

    int master = -1;
    QString slavePath;
};

} // namespace

TEST(Conversation, WakeUpAnswerIsExactlyLfCr)
{
    const struct
    {
        QByteArray reply;
        bool awake;
    } cases[] = {
        {QByteArray("\n\r"), true},      {QByteArray("\r\n"), false},
        {QByteArray("\n\r\n\r"), false}, {QByteArray("\n"), false},
        {QByteArray(), false},           {QByteArray("\n\rOK\n\r"), false},
        {QByteArray("\x06\n\r"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isWakeUpAnswer(c.reply), c.awake) << c.reply.toHex().toStdString();
}

TEST(Conversation, AcknowledgementIsTheFirstByte)
{
    EXPECT_TRUE(isAcknowledged(QByteArray("\x06")));
    EXPECT_TRUE(isAcknowledged(QByteArray("\x06LOO")));
    EXPECT_FALSE(isAcknowledged(QByteArray()));
    EXPECT_FALSE(isAcknowledged(QByteArray("LOO\x06")));
    EXPECT_FALSE(isAcknowledged(QByteArray("\x15")));
}

TEST(Conversation, TransferTimeAndReadOnAllowance)
{
    const struct
    {
        int bytes;
        int rate;
        int transferMs;
        int allowanceMs;
    } cases[] = {
        {100, 19200, 53, 80}, // 52.08 ms rounded up
        {100, 2400, 417, 626}, {2, 19200, 2, 3}, {438, 19200, 229, 344},
        {0, 19200, 0, 0},      {100, 0, 53, 80}, // an unknown rate counts as 19200
    };
    for (const auto &c : cases) {
        EXPECT_EQ(transferTimeMs(c.bytes, c.rate), c.transferMs) << c.bytes << " @ " << c.rate;
        EXPECT_EQ(readOnAllowanceMs(c.bytes, c.rate), c.allowanceMs) << c.bytes << " @ " << c.rate;
    }
}

TEST(Conversation, TryStyleTraceLines)
{
    const WakeUpTraces t = WakeUpTraces::tryStyle(QStringLiteral("weatherMod: controlLight"));
    EXPECT_EQ(t.beforeTry[0], QStringLiteral("weatherMod: controlLight: try 1"));
    EXPECT_EQ(t.beforeTry[1], QStringLiteral("weatherMod: controlLight: try 2"));
    EXPECT_TRUE(t.beforeTry[2].isEmpty());
    EXPECT_TRUE(t.afterRead[0].isEmpty());
    EXPECT_EQ(t.afterRead[1], QStringLiteral("weatherMod: controlLight: try 3"));
    EXPECT_TRUE(t.afterRead[2].isEmpty());
    EXPECT_EQ(t.success[2], QStringLiteral("weatherMod: controlLight: success 3"));
    EXPECT_TRUE(t.missed[0].isEmpty());
    EXPECT_TRUE(t.missed[1].isEmpty());
    EXPECT_EQ(t.missed[2], QStringLiteral("weatherMod: controlLight: portSuccess=False (1)"));
}

// The console sends its acknowledgement soon and the rest of the reply a moment later, long
// before the whole could have crossed the line. The reader sleeps until the whole reply could be
// there and finds it in one look, then looks once more for a surplus: two wake-ups. Waking at the
// acknowledgement would make three.
TEST(ConversationLine, AReplyThatIsWholeByItsTransferTimeCostsOneLookAndTheQuietLook)
{
    constexpr int kRate = 19200;
    // Long enough that its transfer time dwarfs any delay of the writer below.
    const QByteArray reply = '\x06' + QByteArray(438, 'H');
    ASSERT_GT(transferTimeMs(int(reply.size()), kRate), 200);
    PtyLine line;
    ASSERT_FALSE(line.slavePath.isEmpty());
    SerialPort port;
    port.setPortName(line.slavePath);
    port.setBaudRate(kRate);
    ASSERT_TRUE(port.Open()) << port.lastError().toStdString();

    QByteArray got;
    testsupport::LambdaThread reader([&] {
        port.Write("HILOWS\r");
        port.XmitWait();
        port.Flush();
        got = readReply(port, kReplyWaitTicks, int(reply.size()), kACK);
    });
    std::atomic<bool> listening = false;
    std::thread console([&] {
        listening = true;
        char command[7];
        size_t have = 0;
        while (have < sizeof command) {
            const ssize_t n = ::read(line.master, command + have, sizeof command - have);
            if (n <= 0 && errno != EINTR)
                return;
            have += size_t(std::max<ssize_t>(n, 0));
        }
        // The console's own pauses: its turnaround, then between its acknowledgement and the
        // packet.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        line.put(reply.constData(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        line.put(reply.constData() + 1, size_t(reply.size()) - 1);
    });

    QEventLoop loop;
    QObject::connect(&reader, &Thread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // The console thread has started before the count does.
    while (!listening)
        std::this_thread::yield();
    const long before = wakeUpsOfThisThread();
    reader.Run();
    loop.exec();
    const long wakeUps = wakeUpsOfThisThread() - before;
    console.join();

    ASSERT_EQ(reader.State(), Thread::NotRunning);
    EXPECT_EQ(got, reply);
    ASSERT_GE(before, 0);
    EXPECT_LE(wakeUps, 2);
}
