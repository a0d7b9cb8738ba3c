/*
 * Describes the floating inside-temperature window as a FloatDesign and hands it to FloatWindow.
 * The window is 80 wide, with an "Inside:" caption 44 wide, and is centred on screen. Its value
 * label starts at 46 and reads Temp_Inside.
 */
#include "float_inside.h"

#include "shared_window.h"
#include "weather_item.h"

namespace {

FloatDesign insideDesign()
{
    FloatDesign design;
    design.identity = WindowIdentity::of(WindowKind::floatInside);
    design.caption = QStringLiteral("Inside:");
    design.width = 80;
    design.captionWidth = 44;
    design.valueName = QStringLiteral("lbl_temp_inside");
    design.valueLeft = 46;
    design.field = &WeatherItem::Temp_Inside;
    design.centreOnScreen = true;
    return design;
}

} // namespace

// Maps the floating inside kind to the single shared float_inside, passing the reach through.
template<>
QWidget *sharedWindow<WindowKind::floatInside>(WindowReach reach)
{
    return reachSharedInstance<float_inside>(reach);
}

float_inside::float_inside() : FloatWindow(insideDesign()) { }
