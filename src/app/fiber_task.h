#pragma once

#include "thread.h"

#include <functional>

// A fiber that runs one piece of work that may wait, for event-loop code that must not wait.
class FiberTask : public Thread
{
    Q_OBJECT
public:
    explicit FiberTask(std::function<void()> work, QObject *parent = nullptr);
    ~FiberTask() override;

protected:
    void Event_Run() override;

private:
    std::function<void()> m_work;
};
