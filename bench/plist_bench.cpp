// Load and save of a large preferences file, XML and binary, by our store and by libplist's C API
// in the same process. The files come from CIRRULON_PLIST_BENCH_FILE (XML) and
// CIRRULON_PLIST_BENCH_BINARY (binary); bench/plist_compare.py writes both with Python's plistlib
// from the same values, so every side reads the same bytes. Without them a file of 5,000 keys is
// built here.
//
// Each side's load reads the whole file and each save replaces it atomically: a private temporary
// file is written, flushed to disk with fdatasync and renamed over the old one. Ours does that
// through the store's own save; libplist's through QFile and QSaveFile, as a Qt program using it
// would, or with CIRRULON_PLIST_BENCH_LIBPLIST_FILES=posix through the same system calls as the
// store (open, read; a temporary made 0600, write, fdatasync, rename), so that only the parsers
// and writers differ.
#include "binary_plist.h"
#include "plist.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// As our store saves: a private file, replaced atomically.
bool saveAtomically(const QString &path, const char *bytes, qsizetype size)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(bytes, size) != size) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool g_posixFiles = false;

// As the store reads its file: the size from the descriptor, then reads until an empty one.
QByteArray readPosix(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info = {};
    QByteArray bytes;
    if (::fstat(fd, &info) == 0) {
        bytes.resize(static_cast<qsizetype>(info.st_size) + 1);
        qsizetype filled = 0;
        while (true) {
            if (filled == bytes.size())
                bytes.resize(bytes.size() * 2);
            const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            filled += n;
        }
        bytes.truncate(filled);
    }
    ::close(fd);
    return bytes;
}

// The store's save, step for step: a private temporary beside the file, written, flushed and
// renamed over it.
bool savePosix(const QString &path, const char *bytes, qsizetype size)
{
    const QByteArray temporary = QFile::encodeName(path) + ".Xb3nch";
    const int fd
        = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qsizetype written = 0; ok && written < size;) {
        const ssize_t n = ::write(fd, bytes + written, size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += n;
    }
    ok = ok && ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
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

// A load and a save of the same file, as a start and a quit of the program do.
void loadSave(benchmark::State &state, const QString &source)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("save.plist"));
    const QByteArray bytes = readBytes(source);
    writeBytes(target, bytes);
    bool failed = false;
    for (auto _ : state) {
        plist prefs(target);
        prefs.Save();
        failed |= prefs.error;
    }
    if (failed)
        state.SkipWithError("load or save failed");
}

void BM_LoadSaveXml(benchmark::State &state)
{
    loadSave(state, g_xmlFile);
}

void BM_LoadSaveBinary(benchmark::State &state)
{
    loadSave(state, g_binaryFile);
}

// The same through libplist's C API: the file read, parsed into libplist's tree, written in the
// same form and saved over itself.
void libplistLoadSave(benchmark::State &state, const QString &source, bool binary)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("save.plist"));
    writeBytes(target, readBytes(source));
    bool failed = false;
    for (auto _ : state) {
        const QByteArray bytes = g_posixFiles ? readPosix(target) : readBytes(target);
        plist_t root = nullptr;
        if (binary)
            plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        else
            plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        if (!root) {
            failed = true;
            continue;
        }
        char *out = nullptr;
        uint32_t length = 0;
        if (binary)
            plist_to_bin(root, &out, &length);
        else
            plist_to_xml(root, &out, &length);
        plist_free(root);
        failed |= !out
            || !(g_posixFiles ? savePosix(target, out, length)
                              : saveAtomically(target, out, length));
        if (binary)
            plist_to_bin_free(out);
        else
            plist_to_xml_free(out);
    }
    if (failed)
        state.SkipWithError("libplist load or save failed");
}

void BM_LibplistLoadSaveXml(benchmark::State &state)
{
    libplistLoadSave(state, g_xmlFile, false);
}

void BM_LibplistLoadSaveBinary(benchmark::State &state)
{
    libplistLoadSave(state, g_binaryFile, true);
}

BENCHMARK(BM_LoadXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSaveXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSaveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibplistLoadSaveXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibplistLoadSaveBinary)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_posixFiles = qEnvironmentVariable("CIRRULON_PLIST_BENCH_LIBPLIST_FILES") == "posix";
    g_xmlFile = qEnvironmentVariable("CIRRULON_PLIST_BENCH_FILE");
    if (g_xmlFile.isEmpty()) {
        g_xmlFile = dir.filePath(QStringLiteral("large.plist"));
        buildLargeFile(g_xmlFile);
    }
    g_binaryFile = qEnvironmentVariable("CIRRULON_PLIST_BENCH_BINARY");
    if (g_binaryFile.isEmpty()) {
        g_binaryFile = dir.filePath(QStringLiteral("large-binary.plist"));
        const std::optional<QByteArray> binary = BinaryPlist::fromXml(readBytes(g_xmlFile));
        if (!binary)
            return 1;
        writeBytes(g_binaryFile, *binary);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
