// The highs-and-lows decoder and the scripting record built from its result. The input is a
// console reply. It is decoded as it came; a reply of packet length then gets a closed CRC, so the
// mutations reach the field decoding, and the record goes into the scripting replies.

#include "fuzz_support.h"

#include "high_low_item.h"
#include "packet_decoder.h"
#include "scripting_interface.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray closedReply(QByteArray reply)
{
    const qsizetype offset = reply.size() - weatherMod::kHiLowsPacketLength;
    // The remainder over the packet with zeros in place of the CRC is the CRC that closes it.
    reply[reply.size() - 2] = reply[reply.size() - 1] = 0;
    const int crc = weatherMod::calculateCRC(0, QByteArrayView(reply).sliced(offset));
    reply[reply.size() - 2] = static_cast<char>((crc >> 8) & 0xFF);
    reply[reply.size() - 1] = static_cast<char>(crc & 0xFF);
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::ensureApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Date moment = fuzz::decodingMoment();

    const weatherMod::HiLowsDecodeResult asSent = weatherMod::decodeHiLows(reply, moment);
    FUZZ_CHECK((asSent.item != nullptr) != asSent.rejection.has_value());

    if (reply.size() != weatherMod::kHiLowsPacketLength
        && reply.size() != weatherMod::kHiLowsPacketLength + 1)
        return 0;
    const weatherMod::HiLowsDecodeResult result
        = weatherMod::decodeHiLows(closedReply(reply), moment);
    FUZZ_CHECK(result.item != nullptr);

    for (bool metric : {false, true}) {
        ScriptState state;
        state.highLows = result.item;
        state.units = fuzz::unitsFor(metric);
        const ScriptReply reply = replyFor(ScriptEvent::GetHighLows, state);
        FUZZ_CHECK(reply.kind == ScriptReply::Kind::Record);
        // Senders read the entries by position, so every record has all of them.
        static const qsizetype entries = reply.record.size();
        FUZZ_CHECK(reply.record.size() == entries);
        for (const auto &[keyword, value] : reply.record)
            FUZZ_CHECK(!keyword.isEmpty());
    }
    return 0;
}
