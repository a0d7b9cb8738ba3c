/*
 * Runs the stored work on the fiber; the destructor calls stopFiber before m_work is destroyed.
 */
#include "fiber_task.h"

FiberTask::FiberTask(std::function<void()> work, QObject *parent)
    : Thread(parent), m_work(std::move(work))
{ }

FiberTask::~FiberTask()
{
    stopFiber();
}

void FiberTask::Event_Run()
{
    m_work();
}
