// What the search window readies for the first key once it has been drawn:
// the input method, the glyphs of the list's font, and the rows that a first letter typed
// into the empty box shows at the top of the list, drawn once off the
// screen so that the font's glyph cache and the delegate keep them. It is
// one step on the event loop's next turn after the window's first drawing
// pass; nothing on the screen or in the window's state changes.
#include "ui/main/MainForm.h"

#include "store/RecordStore.h"
#include "ui/widgets/ResultListModel.h"

#include <QAbstractItemDelegate>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatforminputcontext.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace {
// The width of a row once a search has filled the list with lines many
// lines: a list that cannot show them all gets its vertical scroll bar,
// which takes its width from the rows.
int rowWidthWhenFilled(const QListView *list, qint64 lines)
{
    const QStyle *style = list->style();
    int width = list->viewport()->width();
    const QScrollBar *bar = list->verticalScrollBar();
    const qint64 lineHeight = QFontMetrics(list->font()).height();
    if (list->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !bar->isVisibleTo(list)
        && lines * lineHeight > list->viewport()->height()) {
        width -= bar->sizeHint().width();
        if (style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, list))
            width -= style->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, list);
    }
    return width;
}

// Printable ASCII, drawn once in the list's font.
QString printableAscii()
{
    QString text;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        text += QChar(c);
    return text;
}
}

// Qt's compose input context (QComposeInputContext, the platform input
// context on X11 unless another is chosen) reads the locale's compose
// table, thousands of lines, at the first key press it is handed while a
// text box has the focus: the first key after a start took over a
// millisecond longer than the next ones for that alone. Handed a key press
// of no key and no text instead, it reads the table now and lets the key
// go unused (no compose sequence starts with it). Only this input context
// is handed one: another (IBus) could pass the key on to the box. This
// relies on Qt's platform interfaces (QGuiApplicationPrivate,
// QPlatformInputContext::filterEvent), which Qt does not promise to keep.
void MainForm::readyInputMethod()
{
    QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
    QPlatformInputContext *context = platform ? platform->inputContext() : nullptr;
    if (!context || !context->inherits("QComposeInputContext")) {
        m_inputMethodReady = true;
        return;
    }
    // The table is read only while a box that takes text has the focus.
    if (QGuiApplication::focusObject() != Text1 || !Text1->hasFocus())
        return;
    QKeyEvent nothing(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
    context->filterEvent(&nothing);
    m_inputMethodReady = true;
}

void MainForm::warmUpForNextKey()
{
    QTimer::singleShot(0, this, [this] {
        readyInputMethod();
        QAbstractItemDelegate *delegate = List1->itemDelegate();
        const int records = m_store.RecordCount();
        const int width = rowWidthWhenFilled(List1, records);
        if (!delegate || width <= 0 || !isVisible())
            return;
        QStyleOptionViewItem option;
        option.initFrom(List1);
        // As a row without the focus frame, which every row but one is.
        option.state &= ~QStyle::State_HasFocus;
        option.font = List1->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.widget = List1;
        const int lineHeight = qMax(1, option.fontMetrics.height());
        // Drawn as on the window: at its scale, on pixels of its kind.
        QImage image(width, lineHeight * 2, QImage::Format_RGB32);
        image.setDevicePixelRatio(List1->devicePixelRatioF());
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(option.font);
        painter.drawText(QPointF(0, option.fontMetrics.ascent()), printableAscii());
        // Two screens of lines, as many as the delegate keeps.
        if (!Text1->text().isEmpty() || records == 0)
            return;
        ResultListModel lines;
        lines.setEveryLine(m_store.texts(), qMin(records, 2 * (List1->viewport()->height() / lineHeight + 1)));
        for (int row = 0; row < lines.lineCount(); ++row) {
            const QModelIndex index = lines.index(row);
            option.rect = QRect(QPoint(0, 0), QSize(width, delegate->sizeHint(option, index).height()));
            delegate->paint(&painter, option, index);
        }
    });
}
