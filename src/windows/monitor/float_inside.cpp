#include "float_inside.h"

#include "app.h"
#include "weather_item.h"

namespace {

FloatDesign insideDesign()
{
    FloatDesign design;
    design.identity = {WindowKind::floatInside, QStringLiteral("menu_window_inside"),
                       QStringLiteral("Hide Indoor Info"), QStringLiteral("Show Indoor Info")};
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

float_inside::float_inside() : FloatWindow(insideDesign()) { }
