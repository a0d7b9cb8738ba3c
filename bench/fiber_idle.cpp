#include "fiber_semaphore.h"
#include "thread.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

// Fibers that only wait, as the application's threads do between polls; measure_process.sh reads
// how much CPU the process uses meanwhile (it should be none).
namespace {

class Waiter : public Thread
{
public:
    ~Waiter() override { stopFiber(); }
    Waiter(Semaphore &lock, int ticks) : m_lock(lock), m_ticks(ticks) { }

protected:
    void Event_Run() override
    {
        for (;;) {
            SemaphoreLock hold(m_lock);
            waitTicks(m_ticks);
        }
    }

private:
    Semaphore &m_lock;
    int m_ticks;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    Semaphore lock(1);
    std::vector<std::unique_ptr<Waiter>> threads;
    for (int i = 0; i < 8; ++i) {
        threads.push_back(std::make_unique<Waiter>(lock, 100 + 50 * i));
        threads.back()->Run();
    }
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    std::printf("%lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    return app.exec();
}
