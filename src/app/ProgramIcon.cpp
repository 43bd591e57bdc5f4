#include "app/ProgramIcon.h"

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/brevlo/icons/hicolor/%1x%1/apps/brevlo.png").arg(size), QSize(size, size));
    return icon;
}
