#pragma once

#include "ui/widgets/ResultLineDelegate.h"
#include "ui/widgets/ResultListModel.h"

// A row's line, read from the result lines as far as the row needs it.
class ModelLine : public ResultLineDelegate::LineStart
{
public:
    ModelLine(const ResultListModel &lines, int row)
        : m_lines(lines)
        , m_row(row)
    {
    }

    QString start(qsizetype units, bool *whole) const override { return m_lines.lineStart(m_row, units, whole); }

private:
    const ResultListModel &m_lines;
    int m_row;
};
