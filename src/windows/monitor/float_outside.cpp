#include "float_outside.h"

#include "app.h"
#include "weather_item.h"

namespace {

FloatDesign outsideDesign()
{
    FloatDesign design;
    design.identity = {WindowKind::floatOutside, QStringLiteral("menu_window_outside"),
                       QStringLiteral("Hide Outdoor Info"), QStringLiteral("Show Outdoor Info")};
    design.caption = QStringLiteral("Outside:");
    design.width = 90;
    design.captionWidth = 53;
    design.valueName = QStringLiteral("lbl_temp_outside");
    design.valueLeft = 56;
    design.field = &WeatherItem::Temp_Outside;
    design.centreOnScreen = false;
    return design;
}

} // namespace

float_outside::float_outside() : FloatWindow(outsideDesign()) { }
