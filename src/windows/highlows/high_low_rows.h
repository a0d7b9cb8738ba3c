#pragma once

#include <QList>
#include <QString>

#include <utility>

class HighLowItem;
struct DisplayUnits;

// Every field of a highs-and-lows record as a caption and its value text, in the order the
// drawer lists them.
QList<std::pair<QString, QString>> highLowRows(const HighLowItem &record,
                                               const DisplayUnits &units);
