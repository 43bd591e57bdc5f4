/*
 * Paints, measures and explains the rows of a result list. paint, drawnText and helpEvent all ask
 * rowFor for the laid-out row, so what is drawn, what is reported and whether a tooltip appears
 * come from the same result. rowFor first looks in m_rows, then tries the font's glyph table, and
 * falls back to a QStaticText layout when the table cannot serve the text. Both caches are mutable
 * and change inside const methods. warmUp fills the glyph table before the first search needs it.
 */
#include "ui/main/ResultLineDelegate.h"

#include "ui/main/RowText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QPainter>
#include <QToolTip>
#include <QVarLengthArray>

namespace {
QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// Where the text of a row lies: inside the row, clear of the focus frame.
QRect textRectOf(const QStyleOptionViewItem &option)
{
    // The same margin comes off both sides: a frame margin of 2 gives 3, so a row 200 wide leaves
    // 194 for text. Painting, drawnText and the tooltip test must share this width, or they would
    // disagree on whether a line is cut.
    const int margin = styleOf(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return option.rect.adjusted(margin, 0, -margin, 0);
}

// A tooltip that shows the line exactly as it is: with its line breaks,
// and with no character taken for markup.
QString toolTipFor(const QString &line)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(line.toHtmlEscaped());
}

bool g_useGlyphTables = true;
}

// The switch is read when a row is laid out, so rows already in a delegate's cache keep the form
// they have.
void ResultLineDelegate::useGlyphTables(bool use)
{
    g_useGlyphTables = use;
}

// Keeps one table, for the font asked for last. The pointer returned lasts until a call with a
// different font replaces the table. Null means that rows in this font must be laid out as text.
const ResultLineDelegate::GlyphTable *ResultLineDelegate::glyphTableFor(const QFont &font) const
{
    if (m_table && m_table->font == font)
        return m_table->raw.isValid() ? m_table.get() : nullptr;
    auto table = std::make_unique<GlyphTable>();
    table->font = font;
    // Spacing of its own, or a font whose table cannot be read: laid out.
    if (font.letterSpacing() == 0 && font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase)
        table->raw = QRawFont::fromFont(font);
    if (table->raw.isValid()) {
        QChar chars[GlyphTable::kEnd];
        for (char16_t c = 0; c < GlyphTable::kEnd; ++c)
            chars[c] = QChar(c);
        // On input the count is the room in the glyph array, on return the number of glyphs
        // written. Anything but one glyph per character would break the table, which is indexed by
        // character code.
        int count = GlyphTable::kEnd;
        if (!table->raw.glyphIndexesForChars(chars, GlyphTable::kEnd, table->glyph, &count)
            || count != GlyphTable::kEnd)
            table->raw = QRawFont();
    }
    // Asked again because the step above may have dropped the raw font.
    if (table->raw.isValid()) {
        QPointF advances[GlyphTable::kEnd];
        table->raw.advancesForGlyphIndexes(table->glyph, advances, GlyphTable::kEnd);
        for (char16_t c = 0; c < GlyphTable::kEnd; ++c)
            table->advance[c] = advances[c].x();
        const QChar ellipsis(0x2026);
        int one = 1;
        table->raw.glyphIndexesForChars(&ellipsis, 1, &table->ellipsisGlyph, &one);
        QPointF ellipsisAdvance;
        table->raw.advancesForGlyphIndexes(&table->ellipsisGlyph, &ellipsisAdvance, 1);
        table->ellipsisAdvance = ellipsisAdvance.x();
        table->kerning = font.kerning();
        // The line's height as a laid-out text has it, so that both kinds
        // of row stand at the same place.
        QStaticText probe(QStringLiteral("X"));
        probe.setTextFormat(Qt::PlainText);
        probe.prepare(QTransform(), font);
        table->lineHeight = probe.size().height();
        table->ascent = table->raw.ascent();
    }
    // A table without a usable raw font is stored too, so a font that failed once is turned down
    // at the next call without another lookup.
    m_table = std::move(table);
    return m_table->raw.isValid() ? m_table.get() : nullptr;
}

void ResultLineDelegate::warmUp(const QFont &font) const
{
    const GlyphTable *table = glyphTableFor(font);
    if (!table)
        return;
    // Each glyph at the quarter-pixel offsets that the glyph cache tells
    // apart, on an opaque image as a window's is.
    constexpr int kOffsets = 4;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        if (table->glyph[c] == 0)
            continue;
        for (int k = 0; k < kOffsets; ++k) {
            glyphs.append(table->glyph[c]);
            // The conversion to qreal keeps the fraction: the offsets are 0, 0.25, 0.5 and 0.75,
            // where integer division would give 0 each time. The glyphs lie on top of each other,
            // since the image is thrown away.
            positions.append(QPointF(qreal(k) / kOffsets, table->ascent));
        }
    }
    glyphs.append(table->ellipsisGlyph);
    positions.append(QPointF(0, table->ascent));
    QGlyphRun run;
    run.setRawFont(table->raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    QImage image(32, qMax(1, qCeil(table->lineHeight)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(0, 0), run);
}

void ResultLineDelegate::warmUpAfterFirstPaint(QAbstractItemView *view)
{
    // Lives as a child of the viewport it watches and removes itself after one warm-up.
    class FirstPaint : public QObject
    {
    public:
        FirstPaint(ResultLineDelegate *delegate, QAbstractItemView *view)
            : QObject(view->viewport())
            , m_delegate(delegate)
            , m_view(view)
        {
            view->viewport()->installEventFilter(this);
        }

        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !m_posted) {
                // Further paints can arrive before the timer fires; the flag keeps them from
                // posting a second warm-up.
                m_posted = true;
                // After the pass that draws the window, not inside it.
                QTimer::singleShot(0, this, [this] {
                    // The delegate or the view may be gone, or the view may have been given
                    // another delegate, by the time the timer fires.
                    if (m_delegate && m_view && m_view->itemDelegate() == m_delegate)
                        m_delegate->warmUp(m_view->font());
                    deleteLater();
                });
            }
            return false;
        }

    private:
        QPointer<ResultLineDelegate> m_delegate;
        QPointer<QAbstractItemView> m_view;
        bool m_posted = false;
    };
    new FirstPaint(this, view);
}

// Each return of false comes before the first write to row, so rowFor can go on to use the same
// Row for a text layout.
bool ResultLineDelegate::layOutFromTable(const GlyphTable &table, const QString &shown, int width, Row &row)
{
    // Characters that need shaping (combining marks, scripts beyond, a
    // control character, a soft hyphen) or that the font lacks are laid
    // out as text; so is a row too narrow for the ellipsis.
    const qsizetype size = shown.size();
    if (table.ellipsisGlyph == 0 || table.ellipsisAdvance > width)
        return false;
    QVarLengthArray<quint32, 256> glyphs;
    qreal plain = 0;
    qsizetype taken = 0;
    // What lies beyond the row never shows: the characters are taken until
    // they are well past its width, whatever kerning takes back.
    const qreal enough = width + table.ellipsisAdvance + 64;
    // With a width of 200, an ellipsis of 12 and characters of 8, the limit is 276 and the loop
    // stops after 35 characters (280). Characters after that are not examined, so one that needs
    // shaping there does not force a text layout.
    for (; taken < size && plain <= enough; ++taken) {
        const char16_t c = shown.at(taken).unicode();
        if (c < 0x20 || c >= GlyphTable::kEnd || c == 0x7F || c == 0xAD || table.glyph[c] == 0)
            return false;
        glyphs.append(table.glyph[c]);
        plain += table.advance[c];
    }
    QVarLengthArray<QPointF, 256> advances(glyphs.size() + 1);
    const QRawFont::LayoutFlags flags = table.kerning ? QRawFont::KernedAdvances : QRawFont::SeparateAdvances;
    table.raw.advancesForGlyphIndexes(glyphs.constData(), advances.data(), int(glyphs.size()), flags);
    qreal total = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        total += advances[i].x();
    row.cut = false;
    qsizetype kept = glyphs.size();
    if (taken < size || total > width) {
        // As the text's own eliding does: the characters while their width
        // stays below what the ellipsis leaves, then the ellipsis.
        const qreal available = width - table.ellipsisAdvance;
        qreal sum = 0;
        kept = 0;
        // With a width of 100, an ellipsis of 12 and characters of 8, 88 is available: ten
        // characters (80) are kept, as an eleventh would reach 88 and the test is strict. kept
        // stays at least one below the glyph count, so the ellipsis still fits in the advances
        // array.
        while (kept + 1 < glyphs.size() && sum + advances[kept].x() < available) {
            sum += advances[kept].x();
            ++kept;
        }
        glyphs.resize(kept);
        glyphs.append(table.ellipsisGlyph);
        // Read again because the last kept character now stands before the ellipsis, which can
        // change its kerning, and the ellipsis needs an advance of its own.
        table.raw.advancesForGlyphIndexes(glyphs.constData(), advances.data(), int(glyphs.size()), flags);
        row.cut = true;
    }
    QList<QPointF> positions(glyphs.size());
    qreal x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        // Positions are on the baseline, one ascent below the origin, so paint can give the run
        // the same top left corner as it gives a static text.
        positions[i] = QPointF(x, table.ascent);
        x += advances[i].x();
    }
    row.run.setRawFont(table.raw);
    row.run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
    row.run.setPositions(positions);
    // Each glyph stands for one UTF-16 unit, so the count of kept glyphs is also a length in the
    // string.
    row.shown = row.cut ? shown.left(kept) + QChar(0x2026) : shown;
    row.height = table.lineHeight;
    row.glyphs = true;
    return true;
}

// The cache key is the line alone; a row kept for another font or width counts as a miss and is
// replaced under the same key. The cache owns the rows, so the reference is good only until a
// later call inserts a row and may evict this one.
const ResultLineDelegate::Row &ResultLineDelegate::rowFor(const QString &line, const QFont &font, int width) const
{
    if (const Row *row = m_rows.object(line); row && row->width == width && row->font == font)
        return *row;
    auto *row = new Row;
    row->font = font;
    row->width = width;
    if (const GlyphTable *table = g_useGlyphTables ? glyphTableFor(font) : nullptr;
        table && layOutFromTable(*table, RowText::firstLine(line), width, *row)) {
        // A line that goes on below can fit the width with its first line and still not be shown
        // whole, so the comparison with the full line decides as well.
        row->cut = row->cut || row->shown != line;
        m_rows.insert(line, row);
        return *row;
    }
    row->text.setTextFormat(Qt::PlainText);
    row->text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Most lines fit: their one layout both measures and draws them. No
    // character is narrower than a pixel, so a longer text never fits.
    const QString shown = RowText::firstLine(line);
    // At a width of 200, a text of 202 units skips the trial layout and goes straight to
    // shortening.
    bool fits = shown.size() <= qsizetype(width) + 1;
    if (fits) {
        row->text.setText(shown);
        row->text.prepare(QTransform(), font);
        fits = row->text.size().width() <= width;
    }
    if (!fits) {
        row->text.setText(RowText::drawn(line, QFontMetrics(font), width));
        row->text.prepare(QTransform(), font);
    }
    row->shown = row->text.text();
    row->height = row->text.size().height();
    row->cut = row->shown != line;
    m_rows.insert(line, row);
    return *row;
}

void ResultLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = opt.text;
    QStyle *style = styleOf(opt);

    // Background, selection and focus frame as the style draws them.
    opt.text.clear();
    // The text was emptied before this call, so the style draws none and the row's own text goes
    // on top of the background.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect textRect = textRectOf(opt);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const QPalette::ColorRole role = (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                          : QPalette::Text;
    const Row &row = rowFor(line, opt.font, textRect.width());
    // Centres the text line: 16 high in a row of 19 starts 1.5 below the top.
    const qreal top = textRect.top() + (textRect.height() - row.height) / 2;
    painter->save();
    painter->setPen(opt.palette.color(group, role));
    // The static text was prepared with this font; another font on the painter would make it lay
    // itself out again.
    painter->setFont(opt.font);
    painter->setClipRect(textRect, Qt::IntersectClip);
    if (row.glyphs)
        painter->drawGlyphRun(QPointF(textRect.left(), top), row.run);
    else
        painter->drawStaticText(QPointF(textRect.left(), top), row.text);
    painter->restore();
}

QString ResultLineDelegate::drawnText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return rowFor(opt.text, opt.font, textRectOf(opt).width()).shown;
}

bool ResultLineDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Other kinds of help event, and places without a row, are left to the base class.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = index.data(Qt::ToolTipRole).toString();
    // Whether the row is cut is judged from the displayed text, while the tip shows the model's
    // tooltip text. Over a row shown whole, a tip left from another row is hidden.
    if (rowFor(opt.text, opt.font, textRectOf(opt).width()).cut && !line.isEmpty())
        QToolTip::showText(event->globalPos(), toolTipFor(line), view->viewport(), opt.rect);
    else
        QToolTip::hideText();
    return true;
}

QSize ResultLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // A fixed letter stands in for the line, so the size follows the font and style and not the
    // length or line breaks of the text.
    opt.text = QStringLiteral("X");
    const QSize one = styleOf(opt)->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget);
    return QSize(one.width(), one.height());
}
