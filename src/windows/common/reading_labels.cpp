/*
 * Builds a window's value labels from its tables and updates them. addBox creates each box's
 * captions and values through ControlPlacer and records every value label with its row; clear,
 * show and label walk that record. The two record types are instantiated here.
 */
#include "reading_labels.h"

#include "control_placer.h"
#include "high_low_item.h"

#include <QGroupBox>
#include <QLabel>

ShownWith ShownWith::fromApp()
{
    return {DisplayUnits::fromApp(), FittedSensors::fromApp()};
}

template<class Record>
QWidget *RecordLabels<Record>::addBox(ControlPlacer &p, const LabelBoxOf<Record> &box,
                                      QWidget *holder)
{
    if (!holder)
        holder = m_root;
    QWidget *parent = holder;
    // Without a name no group box is made, so the rows sit on the holder, and the holder is
    // returned.
    if (box.name) {
        const QRect &at = box.place;
        parent = p.groupBox(holder, box.name, box.caption, at.left(), at.top(), at.width(),
                            at.height(), m_boxTextSize);
    }
    // A table of size 10 with kValue12 gives a 10-pixel caption and a 12-pixel value.
    const auto sized = [this](const LabelRowOf<Record> &row, LabelLook twelve) {
        return (row.look & twelve) ? 12 : m_textSize;
    };
    for (const LabelRowOf<Record> &row : box.rows) {
        if (row.caption) {
            QLabel *caption
                = p.label(parent, row.caption, row.captionText, row.captionLeft, row.captionTop,
                          row.captionWidth, row.captionHeight, sized(row, kCaption12));
            if (row.look & kHidden)
                caption->hide();
        }
        QLabel *value = p.label((row.look & kBesideBox) ? holder : parent, row.value, row.value,
                                row.valueLeft, row.valueTop, row.valueWidth, row.valueHeight,
                                sized(row, kValue12));
        if (row.look & kHidden)
            value->hide();
        // The row's address is kept, so the tables must outlive this object.
        m_values.push_back({&row, value});
    }
    return parent;
}

template<class Record>
void RecordLabels<Record>::ownBackdrops() const
{
    for (const Placed &placed : m_values)
        ControlPlacer::ownBackdrop(placed.label);
}

template<class Record>
void RecordLabels<Record>::clear() const
{
    for (const Placed &placed : m_values)
        placed.label->clear();
}

template<class Record>
void RecordLabels<Record>::show(const Record &record, const ShownWith &with) const
{
    for (const Placed &placed : m_values) {
        // Every label is rewritten, hidden ones too; kFitsText labels then widen against the root.
        placed.label->setText(placed.row->recipe(record, with));
        if (placed.row->look & kFitsText)
            ControlPlacer::fitText(placed.label, m_root);
    }
}

template<class Record>
QLabel *RecordLabels<Record>::label(const char *name) const
{
    for (const Placed &placed : m_values) {
        // Names are compared by content; the first match wins.
        if (qstrcmp(placed.row->value, name) == 0)
            return placed.label;
    }
    return nullptr;
}

template class RecordLabels<WeatherItem>;
template class RecordLabels<HighLowItem>;
