// Decoder, CRC and local-time throughput on the LOOP packets captured from real consoles
// (tests/data/console/captures.txt). Run: build/bench/console_bench
#include "date.h"
#include "weather_mod.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace {

std::vector<QByteArray> capturedPackets()
{
    std::vector<QByteArray> packets;
    QFile file(QStringLiteral(CIRRULON_CONSOLE_CAPTURES));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return packets;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const int blank = line.indexOf(' ');
        if (line.isEmpty() || line.startsWith('#') || blank < 0)
            continue;
        const QByteArray packet = QByteArray::fromHex(line.mid(blank + 1));
        // Only the complete packets; the short capture is there to be rejected.
        if (packet.size() == 99)
            packets.push_back(QByteArray(1, '\x06') + packet);
    }
    return packets;
}

const std::vector<QByteArray> &packets()
{
    static const std::vector<QByteArray> all = capturedPackets();
    return all;
}

void BM_CalculateCRC(benchmark::State &state)
{
    const auto &all = packets();
    if (all.empty()) {
        state.SkipWithError("no captures");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const QByteArray &reply = all[i++ % all.size()];
        benchmark::DoNotOptimize(weatherMod::calculateCRC(0, QByteArrayView(reply).sliced(1)));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 99);
}
BENCHMARK(BM_CalculateCRC);

void BM_DecodeWeatherPacket(benchmark::State &state)
{
    const auto &all = packets();
    if (all.empty()) {
        state.SkipWithError("no captures");
        return;
    }
    const Date moment;
    std::size_t i = 0;
    for (auto _ : state) {
        weatherMod::WeatherPacketResult result
            = weatherMod::decodeWeatherPacket(all[i++ % all.size()], moment);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeWeatherPacket);

// The whole store path as a poll runs it: decode, append under the array lock, ring under the
// history lock, with the store kept below its cap.
void BM_ParseWeatherPacket(benchmark::State &state)
{
    const auto &all = packets();
    if (all.empty()) {
        state.SkipWithError("no captures");
        return;
    }
    weatherMod::resetWeatherStores();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(weatherMod::parseWeatherPacket(all[i++ % all.size()]));
        if (weatherMod::unloggedCount() >= 5000)
            weatherMod::writeUnlogged([](const weatherMod::UnloggedReadings &) { return true; });
    }
    state.SetItemsProcessed(state.iterations());
    weatherMod::resetWeatherStores();
}
BENCHMARK(BM_ParseWeatherPacket);

// The heap a full store of unlogged readings holds (the log off or failing for a while): heap in
// use, as malloc counts it, after kWeatherArrayCap good readings against before the first.
void BM_UnloggedStoreHeap(benchmark::State &state)
{
    const auto &all = packets();
    if (all.empty()) {
        state.SkipWithError("no captures");
        return;
    }
    const auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
    double held = 0;
    for (auto _ : state) {
        weatherMod::resetWeatherStores();
        const double before = heapInUse();
        for (std::size_t n = 0; n < weatherMod::kWeatherArrayCap; ++n)
            benchmark::DoNotOptimize(weatherMod::parseWeatherPacket(all[n % all.size()]));
        held = heapInUse() - before;
    }
    weatherMod::resetWeatherStores();
    state.counters["heap_mib"] = held / (1024.0 * 1024.0);
    state.counters["heap_bytes_per_reading"] = held / weatherMod::kWeatherArrayCap;
}
BENCHMARK(BM_UnloggedStoreHeap)->Iterations(3)->Unit(benchmark::kMillisecond);

// The local-time look-ups of a decoded reading: a new Date reads the clock and the local offset.
void BM_NewDate(benchmark::State &state)
{
    for (auto _ : state) {
        const Date now;
        benchmark::DoNotOptimize(now);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewDate);

// The date texts of one log row: time stamp in three forms, storm date, sunrise and sunset.
void BM_DateLogTexts(benchmark::State &state)
{
    const Date moment;
    Date sunrise = moment;
    sunrise.setTimeOfDay(6, 1, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(moment.SQLDateTime());
        benchmark::DoNotOptimize(moment.ShortDate());
        benchmark::DoNotOptimize(moment.LongTime());
        benchmark::DoNotOptimize(sunrise.ShortTime());
        benchmark::DoNotOptimize(sunrise.ShortTime());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DateLogTexts);

} // namespace

BENCHMARK_MAIN();
