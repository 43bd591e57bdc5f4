#pragma once

#include <QString>

// The line by which a record is listed and looked up again: its handle, a
// colon and one blank, then its data, with nothing before or after.
inline QString resultLine(const QString &handle, const QString &data)
{
    return handle + QLatin1String(": ") + data;
}
