/*
 * Describes the outdoor temperature window as a FloatDesign; FloatWindow builds, places and fills
 * the window from it, and the shared-window lookup reaches its single instance.
 */
#include "float_outside.h"

#include "shared_window.h"
#include "weather_item.h"

namespace {

FloatDesign outsideDesign()
{
    FloatDesign design;
    design.identity = WindowIdentity::of(WindowKind::floatOutside);
    design.caption = QStringLiteral("Outside:");
    design.width = 90;
    design.captionWidth = 53;
    design.valueName = QStringLiteral("lbl_temp_outside");
    design.valueLeft = 56;
    design.field = &WeatherItem::Temp_Outside;
    // False centres the window over the front window's frame when there is one.
    design.centreOnScreen = false;
    return design;
}

} // namespace

template<>
QWidget *sharedWindow<WindowKind::floatOutside>(WindowReach reach)
{
    return reachSharedInstance<float_outside>(reach);
}

float_outside::float_outside() : FloatWindow(outsideDesign()) { }
