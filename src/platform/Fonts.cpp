#include "platform/Fonts.h"

#include <QApplication>
#include <QFont>

namespace Fonts {
void useDesignedFonts()
{
    // Liberation Sans has the metrics of Arial, which MS Sans Serif is close
    // to; fontconfig falls back to the system's sans-serif if neither is there.
    const QStringList stand_ins{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("Helvetica")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), stand_ins);
    QFont::insertSubstitutions(QStringLiteral("Arial"), stand_ins);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
}
}
