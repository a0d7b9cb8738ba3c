#include "busy_wheel_server.h"

// Without the X client library every display paints the wheel's frames itself.
std::unique_ptr<BusyWheelServerFrames> BusyWheelServerFrames::open(WId)
{
    return nullptr;
}

void BusyWheelServerFrames::flush() { }
