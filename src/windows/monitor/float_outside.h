#pragma once

#include "float_window.h"
#include "shared_instance.h"

// The outdoor temperature, floating above every window. Reach it through instance() (which opens
// it) or existing() (null while closed).
class float_outside : public FloatWindow, public SharedInstance<float_outside>
{
    Q_OBJECT
private:
    friend class SharedInstance<float_outside>;
    float_outside();
};
