#include "app.h"
#include "console_packets.h"
#include "date.h"
#include "export_weather.h"
#include "log_fields.h"
#include "log_writer.h"
#include "upload_services.h"
#include "weather_item.h"
#include "weather_mod.h"
#include "weather_model.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

// Rows appended to the log per second when the store is large: a store that filled while the log
// could not be written (up to its cap of 10,000 readings) is written in one batch.
namespace {

WeatherItem sampleReading(int n)
{
    WeatherItem item;
    item.TimeStamp = Date::fromTotalSeconds(3'900'000'000.0 + 2.0 * n);
    item.Temp_Inside = 70.2f;
    item.Temp_Outside = 41.0f + static_cast<float>(n % 100) / 10.0f;
    item.Humidity_Inside = 40;
    item.Humidity_Outside = 80;
    item.Rain_Day = n % 300;
    item.Rain_Month = 512;
    item.Rain_Year = 2048;
    item.Rain_Rate = 3;
    item.Rain_Storm_StartDate = Date::fromTotalSeconds(3'899'000'000.0);
    item.Rain_Storm = 45;
    item.Wind_Speed = n % 30;
    item.Wind_Speed_Avg = 6;
    item.Wind_Direction = n % 360;
    item.Sunrise = Date::fromTotalSeconds(3'899'990'000.0);
    item.Sunset = Date::fromTotalSeconds(3'900'030'000.0);
    item.BarometricPressure = 29.875f;
    item.Dewpoint = 38.25f;
    item.UV_Index = 12;
    item.ET_Day = 4;
    item.ET_Month = 55;
    item.ET_Year = 700;
    item.Temp_Extra_1 = 50;
    item.Temp_Extra_2 = 51;
    return item;
}

void BM_AppendLargeStore(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    // CIRRULON_LOG_BENCH_FILE keeps the last batch's file where bench/compare.py reads it back.
    QTemporaryDir dir;
    const QString path = qEnvironmentVariableIsEmpty("CIRRULON_LOG_BENCH_FILE")
        ? dir.filePath(QStringLiteral("weather.csv"))
        : qEnvironmentVariable("CIRRULON_LOG_BENCH_FILE");
    app().settings.logfileEnabled = true;
    app().settings.logfileFormat = QStringLiteral("CSV");
    app().settings.logfileName = path;
    app().settings.csvHeader = true;
    App &a = app();
    a.sensors.uv = a.sensors.solar = true;
    a.sensors.extraTemp = {true, true, false, false, false, false, false};

    // The store keeps each reading as the console sent it and decodes it again for its row, so the
    // batch is filled the way the poll fills it: from the simulator's packets.
    const WeatherModel model;
    std::vector<QByteArray> packets;
    for (int n = 0; n < rows; ++n)
        packets.push_back(consolepackets::loop(model.sample(2.0 * n)));

    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        weatherMod::resetWeatherStores();
        for (const QByteArray &packet : packets) {
            if (!weatherMod::parseWeatherPacket(packet))
                state.SkipWithError("a packet was rejected");
        }
        state.ResumeTiming();
        if (!exportWeather::export_CSV())
            state.SkipWithError("the log could not be written");
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["bytes_per_row"] = static_cast<double>(QFile(path).size()) / rows;
}
BENCHMARK(BM_AppendLargeStore)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The row texts alone, without the file.
void BM_RowText(benchmark::State &state)
{
    const WeatherItem item = sampleReading(7);
    FittedSensors sensors;
    sensors.uv = sensors.solar = true;
    for (auto _ : state) {
        const QString line
            = exportWeather::logLine(testsupport::logFields(item, sensors), QLatin1Char(','));
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowText);

// The same rows formatted straight into bytes, as the writer does.
void BM_RowBytes(benchmark::State &state)
{
    std::vector<WeatherItem> items;
    for (int n = 0; n < 1000; ++n)
        items.push_back(sampleReading(n));
    FittedSensors sensors;
    sensors.uv = sensors.solar = true;
    exportWeather::LogRowFormatter formatter(sensors, ',');
    std::string bytes;
    std::size_t n = 0;
    for (auto _ : state) {
        bytes.clear();
        formatter.append(bytes, items[n++ % items.size()]);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowBytes);

} // namespace

BENCHMARK_MAIN();
