/*
 * Drives ConsoleSimulator through a real pseudo-terminal. RawClient opens the slave side with
 * plain POSIX calls and collects arriving bytes through a QSocketNotifier, so each test sees
 * exactly what crossed the line. The fixture starts the simulator and opens a client in SetUp.
 * ask() sends one request, waits for requestHandled to report the reply, then waits until that
 * many bytes have reached the client. The tests cover command replies, fault parsing and
 * injection, conversation counting and silence gaps, LOOP streaming and cancellation, stray
 * start-up bytes, pacing at the client's baud rate, model options and hang-up.
 */
#include "console_packets.h"
#include "console_simulator.h"

#include "test_support.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSocketNotifier>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The far end of the line with nothing of ours in between: a raw descriptor on the pty slave.
class RawClient
{
public:
    explicit RawClient(const QString &path, speed_t speed = B19200)
    {
        // Non-blocking, so the read loop can drain until EAGAIN. O_NOCTTY keeps the pty from
        // becoming the test process's controlling terminal. If the open fails, m_fd stays -1, no
        // notifier is created and isOpen reports false.
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return;
        termios settings{};
        tcgetattr(m_fd, &settings);
        // Raw mode turns off echo, line buffering and CR/LF translation, so bytes such as \r and
        // \n travel unchanged in both directions. The speed chosen here is what the simulator sees
        // as the line rate.
        cfmakeraw(&settings);
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
        tcsetattr(m_fd, TCSANOW, &settings);
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char buffer[512];
            ssize_t n;
            // Drains everything pending in one activation. At end of file, or on any error other
            // than EAGAIN, the notifier is disabled so that it does not keep firing on a dead
            // descriptor.
            while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
                m_received.append(buffer, n);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                m_notifier->setEnabled(false);
        });
    }
    ~RawClient()
    {
        // The notifier goes before the descriptor closes, so it never watches a closed descriptor.
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    void send(const QByteArray &bytes)
    {
        // The write is non-blocking, so a short write is possible; it fails the current test
        // through the assertion.
        ASSERT_EQ(::write(m_fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // Returns everything gathered so far and empties the buffer, so the next size wait counts only
    // new bytes.
    QByteArray take() { return std::exchange(m_received, QByteArray()); }
    const QByteArray &received() const { return m_received; }

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_received;
};

class ConsoleSimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed start stops the test before its body runs and prints the simulator's error
        // text.
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        client = std::make_unique<RawClient>(sim.slavePath());
        ASSERT_TRUE(client->isOpen());
    }

    // Sends one request and returns what the simulator answered, once all of it has arrived.
    QByteArray ask(const QByteArray &request)
    {
        // The spy exists before the request is sent, so the signal cannot fire unseen.
        QSignalSpy handled(&sim, &ConsoleSimulator::requestHandled);
        client->send(request);
        if (!testsupport::waitUntil([&] { return !handled.isEmpty(); }))
            return "<not handled>";
        // Argument 1 of requestHandled is the reply. Its size sets how many bytes to wait for. For
        // an empty reply the wait ends at once and take returns nothing.
        const QByteArray reply = handled.first().at(1).toByteArray();
        if (!testsupport::waitUntil([&] { return client->received().size() >= reply.size(); }))
            return "<reply did not arrive>";
        return client->take();
    }

    ConsoleSimulator sim;
    std::unique_ptr<RawClient> client;
};

} // namespace

TEST(ConsoleSimulatorFaults, ParseAndName)
{
    using F = ConsoleSimulator::Fault;
    struct Case
    {
        const char *text;
        bool valid;
        F fault;
        int argument;
    };
    // answer-on-try needs a positive whole-number argument, and every other fault takes none. Any
    // other form, unknown text or an empty string is rejected.
    const Case cases[] = {
        {"none", true, F::None, 0},
        {"no-answer", true, F::NoAnswer, 0},
        {"answer-on-try:3", true, F::AnswerOnTry, 3},
        {"no-ack", true, F::NoAck, 0},
        {"truncated", true, F::Truncated, 0},
        {"bad-crc", true, F::BadCrc, 0},
        {"extra-bytes", true, F::ExtraBytes, 0},
        {"garbage", true, F::Garbage, 0},
        {"lead-lf-cr", true, F::LeadLfCr, 0},
        {"nak", true, F::Nak, 0},
        {"hang-up", true, F::HangUp, 0},
        {"answer-on-try", false, F::None, 0},
        {"answer-on-try:0", false, F::None, 0},
        {"answer-on-try:x", false, F::None, 0},
        {"answer-on-try:2x", false, F::None, 0},
        {"no-ack:2", false, F::None, 0},
        {"sometimes", false, F::None, 0},
        {"", false, F::None, 0},
    };
    for (const Case &c : cases) {
        const auto parsed = ConsoleSimulator::parseFault(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->fault, c.fault) << c.text;
        EXPECT_EQ(parsed->argument, c.argument) << c.text;
        // faultName of a parsed fault must be the leading part of the text it was parsed from.
        EXPECT_TRUE(QString::fromLatin1(c.text).startsWith(ConsoleSimulator::faultName(c.fault)));
    }
}

TEST_F(ConsoleSimulatorTest, AnswersTheCommandsAsTheConsoleDoes)
{
    struct Case
    {
        QByteArray request;
        QByteArray reply;
    };
    // The WRD request carries two raw bytes before its carriage return. The last case turns the
    // lamps on, which is checked after the table.
    const Case cases[] = {
        {"\r", "\n\r"},
        {"\n", "\n\r"},
        {"TEST\r", "\n\rTEST\n\r"},
        {QByteArray("WRD\x12\x4D\r"), QByteArray("\x06\x10")},
        {"VER\r", "\n\rOK\n\rApr 24 2002\n\r"},
        {"NVER\r", "\n\rOK\n\r1.73\n\r"},
        {"RXCHECK\r", "\n\rOK\n\r 21629 15 0 3204 128\n\r"},
        {"RECEIVERS\r", QByteArray("\n\rOK\n\r\x01")},
        {"LAMPS 1\r", "\n\rOK\n\r"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ask(c.request), c.reply) << c.request.toStdString();
    EXPECT_EQ(sim.lampState(), 1);
    EXPECT_EQ(ask("LAMPS 0\r"), "\n\rOK\n\r");
    EXPECT_EQ(sim.lampState(), 0);
}

TEST_F(ConsoleSimulatorTest, BinaryRepliesCarryAckAndAGoodCrc)
{
    struct Case
    {
        QByteArray request;
        int size;
    };
    // The sizes include the leading acknowledgement, and the CRC over everything after it must be
    // zero.
    const Case cases[] = {{"LOOP 1\r", 100}, {"HILOWS\r", 439}, {"GETTIME\r", 9}};
    for (const Case &c : cases) {
        const QByteArray reply = ask(c.request);
        ASSERT_EQ(reply.size(), c.size) << c.request.toStdString();
        EXPECT_EQ(reply[0], '\x06');
        EXPECT_EQ(consolepackets::crc16(reply.mid(1)), 0) << c.request.toStdString();
    }
}

TEST_F(ConsoleSimulatorTest, RecordsEveryByteOnTheWire)
{
    QSignalSpy spy(&sim, &ConsoleSimulator::bytesReceived);
    // The wire is sent as its first byte and then the rest. The unknown command must still be
    // recorded, and both received() and the concatenated bytesReceived arguments must reproduce
    // every byte in order.
    const QByteArray wire = QByteArray("\r\rLOOP 1\rWRD\x12\x4D\rUNKNOWN\r");
    ask(wire.left(1));
    ask(wire.mid(1));
    EXPECT_EQ(sim.received(), wire);
    QByteArray fromSignals;
    for (const QList<QVariant> &args : spy)
        fromSignals += args.at(0).toByteArray();
    EXPECT_EQ(fromSignals, wire);
    sim.clearReceived();
    EXPECT_TRUE(sim.received().isEmpty());
}

TEST_F(ConsoleSimulatorTest, CrLfIsOneWakeUp)
{
    EXPECT_EQ(ask("\r\n"), "\n\r");
}

TEST_F(ConsoleSimulatorTest, AnswerOnTryCountsWithinAConversation)
{
    // With answer-on-try 2, the first wake-up of a conversation goes unanswered and the second
    // gets the normal reply.
    sim.setFault(ConsoleSimulator::Fault::AnswerOnTry, 2);
    EXPECT_EQ(ask("\r"), "");
    EXPECT_EQ(ask("\r"), "\n\r");
    EXPECT_EQ(ask("LOOP 1\r").size(), 100);
    // The command ended the conversation; the next one starts counting again.
    EXPECT_EQ(ask("\r"), "");
    EXPECT_EQ(ask("\r"), "\n\r");
    EXPECT_EQ(ask("\r"), "\n\r") << "later tries of the same conversation are answered";
}

TEST_F(ConsoleSimulatorTest, SilenceStartsANewConversation)
{
    // The 300 ms of silence below exceeds the 150 ms gap, so the counter resets as if a command
    // had ended the conversation.
    sim.setConversationGapMs(150);
    sim.setFault(ConsoleSimulator::Fault::AnswerOnTry, 2);
    EXPECT_EQ(ask("\r"), "");
    QElapsedTimer quiet;
    quiet.start();
    // Used only as a delay that keeps the event loop running; the result is ignored.
    testsupport::waitUntil([&] { return quiet.elapsed() > 300; }, 1000);
    EXPECT_EQ(ask("\r"), "") << "first try of a new conversation";
    EXPECT_EQ(ask("\r"), "\n\r");
}

TEST_F(ConsoleSimulatorTest, LoopSendsSeveralPacketsAndInputStopsThem)
{
    QSignalSpy finished(&sim, &ConsoleSimulator::sendingFinished);
    client->send("LOOP 2\r");
    // LOOP 2 gives one acknowledgement and two 99-byte packets, 1 + 99 + 99 = 199 bytes: the first
    // packet spans offsets 1 to 99 and the second starts at 100.
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->received().size() >= 199; }, 8000));
    const QByteArray both = client->take();
    ASSERT_EQ(both.size(), 199);
    EXPECT_EQ(consolepackets::crc16(both.mid(1, 99)), 0);
    EXPECT_EQ(consolepackets::crc16(both.mid(100)), 0);
    EXPECT_TRUE(both.mid(100).startsWith("LOO"));
    EXPECT_FALSE(sim.isSending());

    // Only the first of five packets is awaited. The wake-up is then answered on its own, and
    // sending must have stopped.
    client->send("LOOP 5\r");
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->received().size() >= 100; }));
    EXPECT_EQ(client->take().size(), 100);
    EXPECT_EQ(ask("\r"), "\n\r");
    EXPECT_FALSE(sim.isSending()) << "the wake-up cancelled the packets still due";
}

// Replies that a console busy or confused may give: the packet is sound, what leads it is not.
TEST_F(ConsoleSimulatorTest, LeadingByteFaults)
{
    using F = ConsoleSimulator::Fault;
    // Each fault changes only what comes before the packet. For no-ack that is nothing, so the
    // reply is the bare 99-byte packet.
    const struct
    {
        F fault;
        QByteArray lead;
    } cases[] = {
        {F::LeadLfCr, QByteArray("\n\r\x06", 3)},
        {F::Nak, QByteArray("\x15", 1)},
        {F::NoAck, QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ConsoleSimulator::faultName(c.fault).toStdString());
        sim.setFault(c.fault);
        EXPECT_EQ(ask("\r"), "\n\r") << "the wake-up stays answered";
        const QByteArray reply = ask("LOOP 1\r");
        ASSERT_EQ(reply.size(), c.lead.size() + 99);
        EXPECT_EQ(reply.left(c.lead.size()), c.lead);
        EXPECT_TRUE(reply.mid(c.lead.size()).startsWith("LOO"));
        EXPECT_EQ(consolepackets::crc16(reply.mid(c.lead.size())), 0);
    }
}

// Start-up conditions: bytes that wait for the client before it asks anything, and a console
// still streaming LOOP packets until the client's first byte.
TEST_F(ConsoleSimulatorTest, StrayBytesWaitAndALoopStreamStopsAtTheFirstByte)
{
    // The client is closed first, so the stray bytes sit in the pty until the next reader opens it
    // and drains them.
    client.reset();
    sim.putOnLine(ConsoleSimulator::strayBytes());
    EXPECT_EQ(ConsoleSimulator::strayBytes().size(), 30);
    client = std::make_unique<RawClient>(sim.slavePath());
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->received().size() >= 30; }));
    EXPECT_EQ(client->take(), ConsoleSimulator::strayBytes());

    sim.startLoopStream();
    // A started stream sends packets without an acknowledgement: two of them make 2 × 99 = 198
    // bytes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->received().size() >= 198; }, 8000));
    const QByteArray two = client->take();
    EXPECT_TRUE(two.startsWith("LOO")) << "no acknowledgement before streamed packets";
    EXPECT_EQ(consolepackets::crc16(two.left(99)), 0);
    EXPECT_EQ(consolepackets::crc16(two.mid(99, 99)), 0);
    client->send("\r");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sim.isSending(); }, 3000));
    // Waits a full loop interval plus 300 ms, so a packet that was still due would have arrived
    // before the checks.
    testsupport::waitUntil([] { return false; }, ConsoleSimulator::kLoopIntervalMs + 300);
    // The data must end with the reply to the client's carriage return.
    EXPECT_TRUE(client->take().endsWith("\n\r"));
    EXPECT_TRUE(client->received().isEmpty()) << "no packet after the client's byte";
}

TEST_F(ConsoleSimulatorTest, ClientClosingDoesNotHangUp)
{
    EXPECT_EQ(ask("\r"), "\n\r");
    // Closing and reopening the slave must leave the simulator running and answering.
    client.reset();
    client = std::make_unique<RawClient>(sim.slavePath());
    ASSERT_TRUE(client->isOpen());
    EXPECT_EQ(ask("\r"), "\n\r");
    EXPECT_TRUE(sim.isRunning());
}

TEST_F(ConsoleSimulatorTest, PacesAtTheClientsRate)
{
    // The new client sets 1200 baud on the line, which the simulator reports as its rate. The 700
    // ms bound leaves a margin under the expected 833 ms.
    client = std::make_unique<RawClient>(sim.slavePath(), B1200);
    EXPECT_EQ(sim.lineRate(), 1200);
    QElapsedTimer clock;
    clock.start();
    client->send("LOOP 1\r");
    ASSERT_TRUE(testsupport::waitUntil([&] { return client->received().size() >= 100; }));
    // 100 bytes of 10 bits at 1200 bit/s take 833 ms on a real line.
    EXPECT_GE(clock.elapsed(), 700);
}

TEST_F(ConsoleSimulatorTest, DifferentSeedsGiveDifferentWeather)
{
    // currentSample follows new options at once; the seed and the cold flag both change between
    // the two samples.
    sim.setModelOptions({1, false, false});
    const WeatherSample a = sim.currentSample();
    sim.setModelOptions({2, true, false});
    const WeatherSample b = sim.currentSample();
    EXPECT_NE(a.outsideTemp, b.outsideTemp);
    EXPECT_EQ(sim.modelOptions().seed, 2u);
    EXPECT_TRUE(sim.modelOptions().cold);
}

TEST_F(ConsoleSimulatorTest, HangUpClosesThePty)
{
    QSignalSpy hungUp(&sim, &ConsoleSimulator::hungUp);
    // With the hang-up fault, a single byte makes the simulator close the pty: hungUp fires
    // exactly once and the simulator reports that it is no longer running.
    sim.setFault(ConsoleSimulator::Fault::HangUp);
    client->send("\r");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !hungUp.isEmpty(); }));
    EXPECT_FALSE(sim.isRunning());
    EXPECT_EQ(hungUp.size(), 1);
}
