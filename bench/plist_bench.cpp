// Load and save of a large preferences file, XML and binary. The file comes from
// CIRRULON_PLIST_BENCH_FILE (bench/plist_compare.py writes one and compares the times with
// Python's plistlib and libplist's plistutil); without it a file of 5,000 keys is built here.
#include "binary_plist.h"
#include "plist.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString g_xmlFile;
QString g_binaryFile;

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// 50 services of 100 keys each: texts with characters to escape, numbers, flags and a list.
void buildLargeFile(const QString &path)
{
    plist prefs(path);
    for (int s = 0; s < 50; ++s) {
        plistDict *service = prefs.root->child(QStringLiteral("Service %1").arg(s));
        for (int k = 0; k < 20; ++k) {
            service->SetString(QStringLiteral("Text %1").arg(k),
                               QStringLiteral("Smith & Sons <%1> \u00baC").arg(k));
            service->SetInteger(QStringLiteral("Count %1").arg(k), k * 1000 + s);
            service->SetDouble(QStringLiteral("Ratio %1").arg(k), k / 7.0);
            service->SetBoolean(QStringLiteral("Enabled %1").arg(k), k % 2 == 0);
        }
        service->AddArray(QStringLiteral("List"));
        for (int k = 0; k < 20; ++k)
            service->child(QStringLiteral("List"))->AppendString(QStringLiteral("item %1").arg(k));
    }
    prefs.Save();
}

void BM_LoadXml(benchmark::State &state)
{
    for (auto _ : state) {
        plist prefs(g_xmlFile);
        benchmark::DoNotOptimize(prefs.root->count());
    }
}

void BM_SaveXml(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("save.plist"));
    QFile::copy(g_xmlFile, target);
    plist prefs(target);
    for (auto _ : state)
        prefs.Save();
    if (prefs.error)
        state.SkipWithError("save failed");
}

void BM_LoadBinary(benchmark::State &state)
{
    for (auto _ : state) {
        plist prefs(g_binaryFile);
        benchmark::DoNotOptimize(prefs.root->count());
    }
}

void BM_SaveBinary(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("save.plist"));
    QFile::copy(g_binaryFile, target);
    plist prefs(target);
    for (auto _ : state)
        prefs.Save();
    if (prefs.error || !prefs.isBinary)
        state.SkipWithError("binary save failed");
}

BENCHMARK(BM_LoadXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_xmlFile = qEnvironmentVariable("CIRRULON_PLIST_BENCH_FILE");
    if (g_xmlFile.isEmpty()) {
        g_xmlFile = dir.filePath(QStringLiteral("large.plist"));
        buildLargeFile(g_xmlFile);
    }
    g_binaryFile = dir.filePath(QStringLiteral("large-binary.plist"));
    const std::optional<QByteArray> binary = BinaryPlist::fromXml(readBytes(g_xmlFile));
    if (!binary)
        return 1;
    writeBytes(g_binaryFile, *binary);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
