#include "conversation.h"

#include <gtest/gtest.h>

using namespace weatherMod;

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
