#pragma once

#include "float_window.h"
#include "shared_instance.h"

// The indoor temperature, floating above every window. Reach it through instance() (which opens
// it) or existing() (null while closed).
class float_inside : public FloatWindow, public SharedInstance<float_inside>
{
    Q_OBJECT
private:
    friend class SharedInstance<float_inside>;
    float_inside();
};
