#pragma once

#include "thread.h"

#include <functional>

namespace testsupport {

// A thread whose body is a lambda, so each test states its own steps.
class LambdaThread : public Thread
{
public:
    explicit LambdaThread(std::function<void()> body) : m_body(std::move(body)) { }
    ~LambdaThread() override { stopFiber(); }
    int runs = 0;

protected:
    void Event_Run() override
    {
        ++runs;
        m_body();
    }

private:
    std::function<void()> m_body;
};

} // namespace testsupport
