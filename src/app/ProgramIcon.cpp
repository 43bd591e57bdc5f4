/*
 * Builds one icon from an embedded PNG for each size in BREVLO_ICON_SIZES.
 */
#include "app/ProgramIcon.h"

#include "BuildConfig.h"

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {BREVLO_ICON_SIZES})
        icon.addFile(QStringLiteral(":/brevlo/icons/hicolor/%1x%1/apps/brevlo.png").arg(size), QSize(size, size));
    return icon;
}
