// What the display stack alone costs for one refresh, to set beside bench/poll_cpu.sh: a bare
// widgets program with no console, no fibers and no data opens WINDOWS top-level windows of LABELS
// labels each, and once per cycle gives every label a new text, all in one turn of the event loop,
// as a poll's end does. It prints the CPU time of all its threads per cycle, then its resident
// memory at the end (rss_kib=, one line). With 0 windows it measures one wake-up of an empty timer.
// Usage: DISPLAY=:N build/bench/repaint_floor [WINDOWS=8] [LABELS=10] [CYCLES=50]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A "Key:    N kB" line of /proc/self/status, in KiB; 0 when missing.
long long statusKib(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

long long threadsCpuNs()
{
    long long total = 0;
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int windows = argc > 1 ? std::atoi(argv[1]) : 8;
    const int labels = argc > 2 ? std::atoi(argv[2]) : 10;
    const int cycles = argc > 3 ? std::atoi(argv[3]) : 50;
    // Left out while the windows are mapped and first painted.
    constexpr int kSettle = 5;

    std::vector<std::unique_ptr<QWidget>> shown;
    std::vector<QLabel *> values;
    for (int w = 0; w < windows; ++w) {
        auto window = std::make_unique<QWidget>();
        auto *grid = new QGridLayout(window.get());
        for (int l = 0; l < labels; ++l) {
            grid->addWidget(new QLabel(QStringLiteral("Reading %1").arg(l)), l, 0);
            auto *value = new QLabel(QStringLiteral("00.0 °F"));
            grid->addWidget(value, l, 1);
            values.push_back(value);
        }
        window->move(40 + w * 60, 40 + w * 40);
        window->show();
        shown.push_back(std::move(window));
    }

    int cycle = 0;
    long long start = 0;
    QTimer timer;
    timer.setInterval(200);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        if (cycle == kSettle)
            start = threadsCpuNs();
        if (cycle == kSettle + cycles) {
            std::printf("windows=%d labels=%d cycles=%d cpu_ms_per_cycle=%.3f\n", windows, labels,
                        cycles, double(threadsCpuNs() - start) / 1e6 / cycles);
            std::printf("rss_kib=%lld\n", statusKib("VmRSS"));
            app.quit();
            return;
        }
        const QString text = QStringLiteral("%1.%2 °F").arg(40 + cycle % 50).arg(cycle % 10);
        for (QLabel *value : values)
            value->setText(text);
        ++cycle;
    });
    timer.start();
    return app.exec();
}
