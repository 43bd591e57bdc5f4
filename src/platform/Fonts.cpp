#include "platform/Fonts.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace Fonts {
void useDesignedFonts()
{
    static const bool registered = [] {
        // Liberation Sans has the metrics of Arial, which MS Sans Serif is
        // close to; fontconfig falls back to the system's sans-serif if
        // neither is there.
        const QStringList stand_ins{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("Helvetica")};
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), stand_ins);
        QFont::insertSubstitutions(QStringLiteral("Arial"), stand_ins);
        return true;
    }();
    Q_UNUSED(registered);
}

QFont designFont(const QString &family, double points, bool bold, bool underline)
{
    useDesignedFonts();
    QFont f(family);
    // Each attribute set here is the control's own; one left unset would
    // follow the default font.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setItalic(false);
    f.setUnderline(underline);
    f.setStrikeOut(false);
    f.setOverline(false);
    f.setStretch(QFont::Unstretched);
    f.setLetterSpacing(QFont::PercentageSpacing, 100);
    f.setWordSpacing(0);
    f.setCapitalization(QFont::MixedCase);
    f.setKerning(true);
    return f;
}

QFont controlFont(bool bold)
{
    return designFont(QStringLiteral("MS Sans Serif"), 8.25, bold);
}

void setOnControls(QWidget *window, const QFont &font)
{
    if (!window->testAttribute(Qt::WA_SetFont))
        window->setFont(font);
    // Menus are windows of their own and inherit nothing from the window
    // they belong to, so each is given the font as well.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->testAttribute(Qt::WA_SetFont))
            w->setFont(font);
    }
}

namespace {
QSize textSize(const QWidget *w, const QString &text)
{
    return QFontMetrics(w->font()).size(Qt::TextShowMnemonic, text);
}

QSize shortfallOf(const QSize &need, const QRect &room)
{
    return QSize(std::max(0, need.width() - room.width()), std::max(0, need.height() - room.height()));
}
}

QSize captionShortfall(const QWidget *control)
{
    QStyle *style = control->style();
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        if (label->text().isEmpty() || label->wordWrap())
            return QSize();
        const QSize need = QFontMetrics(label->font()).size(Qt::TextShowMnemonic, label->text());
        QRect room = label->contentsRect();
        const int margin = label->margin();
        room.adjust(margin, margin, -margin, -margin);
        return shortfallOf(need, room);
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(control)) {
        if (group->title().isEmpty())
            return QSize();
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.textAlignment = group->alignment();
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        opt.features = group->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
        // The style places the title's rectangle from the text's size; the
        // title is whole when that rectangle lies inside the frame's.
        const QRect title = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        const QRect frame = group->rect();
        return QSize(std::max(0, title.right() - frame.right()), std::max(0, title.bottom() - frame.bottom()));
    }
    if (const auto *box = qobject_cast<const QLineEdit *>(control)) {
        // A box that only shows a text of the program's (a notice): the
        // text, between the box's own margins of 2 pixels a side and 1
        // above and below, and its frame.
        if (!box->isReadOnly() || box->text().isEmpty())
            return QSize();
        const QFontMetrics fm(box->font());
        const int frame = box->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) : 0;
        const QMargins margins = box->textMargins();
        const QSize need(fm.horizontalAdvance(box->text()) + 2 * 2 + 2 * frame + margins.left() + margins.right()
                             + 1,
                         fm.height() + 2 * 1 + 2 * frame + margins.top() + margins.bottom());
        return shortfallOf(need, box->rect());
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
        if (button->text().isEmpty())
            return QSize();
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QRadioButton *>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<const QCheckBox *>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (const auto *push = qobject_cast<const QPushButton *>(button)) {
            if (push->autoDefault() || push->isDefault())
                opt.features |= QStyleOptionButton::AutoDefaultButton;
        }
        return shortfallOf(textSize(button, button->text()), style->subElementRect(contents, &opt, button));
    }
    return QSize();
}

void growToCaption(QWidget *control)
{
    const QSize more = captionShortfall(control);
    if (more.width() > 0 || more.height() > 0)
        control->resize(control->size() + more);
}
}
