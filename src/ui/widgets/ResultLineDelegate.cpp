#include "ui/widgets/ResultLineDelegate.h"

#include "ui/widgets/RowText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QToolTip>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace {
QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// Where the text of a row lies: inside the row, clear of the focus frame.
QRect textRectOf(const QStyleOptionViewItem &option)
{
    const int margin = styleOf(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return option.rect.adjusted(margin, 0, -margin, 0);
}

// The colour of a row's text: the text's, or the selection's over a
// selected row, in the group the row's state calls for.
QColor textColourOf(const QStyleOptionViewItem &option)
{
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (option.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                               : QPalette::Inactive;
    const QPalette::ColorRole role = (option.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                             : QPalette::Text;
    return option.palette.color(group, role);
}

// A tooltip that shows the line exactly as it is: with its line breaks,
// and with no character taken for markup.
QString toolTipFor(const QString &line)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(line.toHtmlEscaped());
}

bool g_useGlyphTables = true;

// A line that is at hand whole.
class WholeLine : public ResultLineDelegate::LineStart
{
public:
    explicit WholeLine(const QString &line)
        : m_line(line)
    {
    }

    QString start(qsizetype units, bool *whole) const override
    {
        *whole = m_line.size() <= units;
        return *whole ? m_line : m_line.left(units);
    }

private:
    const QString &m_line;
};

// Of a line that may be long, what is read first: enough for the glyphs
// of most rows to run past the row's width.
qsizetype shortStart(int width)
{
    return qMax(width, 0) / 4 + 64;
}

// Enough of a line for its text laid out to be cut as the whole line's
// is: what lies beyond width + 1 characters never shows (see RowText).
qsizetype longStart(int width)
{
    return qMax(width, 0) + 3;
}
}

const qreal *ResultLineDelegate::GlyphTable::kernedAdvances(char16_t c)
{
    std::unique_ptr<qreal[]> &after = kernedAfter[c];
    if (!after) {
        // c before every printable character, in one lookup.
        constexpr int kCount = kPastPrintable - kFirstPrintable;
        quint32 pairs[2 * kCount];
        for (int d = 0; d < kCount; ++d) {
            pairs[2 * d] = glyph[c];
            pairs[2 * d + 1] = glyph[kFirstPrintable + d];
        }
        QPointF advances[2 * kCount];
        raw.advancesForGlyphIndexes(pairs, advances, 2 * kCount, QRawFont::KernedAdvances);
        after.reset(new qreal[kCount]);
        for (int d = 0; d < kCount; ++d)
            after[d] = advances[2 * d].x();
    }
    return after.get();
}

QRectF ResultLineDelegate::GlyphTable::boundsOf(char16_t c)
{
    if (!bounded[c]) {
        bounds[c] = raw.boundingRect(c == kEnd ? ellipsisGlyph : glyph[c]);
        bounded[c] = true;
    }
    return bounds[c];
}

void ResultLineDelegate::useGlyphTables(bool use)
{
    g_useGlyphTables = use;
}

ResultLineDelegate::GlyphTable *ResultLineDelegate::glyphTableFor(const QFont &font) const
{
    if (m_table && m_table->font == font)
        return m_table->raw.isValid() ? m_table.get() : nullptr;
    auto table = std::make_unique<GlyphTable>();
    table->font = font;
    // Spacing of its own, or a font whose table cannot be read: laid out.
    // Letter spacing is none when not set (0, of either kind) and at 100
    // percent.
    const bool plainLetters = font.letterSpacing() == 0
        || (font.letterSpacingType() == QFont::PercentageSpacing && font.letterSpacing() == 100);
    if (plainLetters && font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase)
        table->raw = QRawFont::fromFont(font);
    if (table->raw.isValid()) {
        QChar chars[GlyphTable::kEnd];
        for (char16_t c = 0; c < GlyphTable::kEnd; ++c)
            chars[c] = QChar(c);
        int count = GlyphTable::kEnd;
        if (!table->raw.glyphIndexesForChars(chars, GlyphTable::kEnd, table->glyph, &count)
            || count != GlyphTable::kEnd)
            table->raw = QRawFont();
    }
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
    m_table = std::move(table);
    return m_table->raw.isValid() ? m_table.get() : nullptr;
}

void ResultLineDelegate::warmUp(const QFont &font, char16_t first, char16_t last) const
{
    GlyphTable *table = glyphTableFor(font);
    if (!table)
        return;
    last = qMin<char16_t>(last, GlyphTable::kEnd - 1);
    if (first > last)
        return;  // the table alone
    // Each glyph at the quarter-pixel offsets that the glyph cache tells
    // apart, on an opaque image as a window's is.
    constexpr int kOffsets = 4;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (char16_t c = first; c <= last; ++c) {
        if (table->glyph[c] == 0 || c == 0xAD)
            continue;
        for (int k = 0; k < kOffsets; ++k) {
            glyphs.append(table->glyph[c]);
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

void ResultLineDelegate::warmUpKerning(const QFont &font, char16_t first, char16_t last) const
{
    GlyphTable *table = glyphTableFor(font);
    if (!table || !table->kerning)
        return;
    first = qMax<char16_t>(first, GlyphTable::kFirstPrintable);
    last = qMin<char16_t>(last, GlyphTable::kPastPrintable - 1);
    for (char16_t c = first; c <= last; ++c)
        table->kernedAdvances(c);
}

ResultLineDelegate::TableLayout ResultLineDelegate::layOutFromTable(GlyphTable &table, const QString &start,
                                                                    bool whole, int width, Row &row)
{
    // Characters that need shaping (combining marks, scripts beyond, a
    // control character, a soft hyphen) or that the font lacks are laid
    // out as text; so is a row too narrow for the ellipsis.
    const QString shown = RowText::firstLine(start);
    // A line break ends what the row shows, whatever follows it.
    whole = whole || shown.size() != start.size();
    const qsizetype size = shown.size();
    if (table.ellipsisGlyph == 0 || table.ellipsisAdvance > width)
        return TableLayout::NeedsText;
    QVarLengthArray<quint32, 256> glyphs;
    QVarLengthArray<char16_t, 256> chars;
    qreal plain = 0;
    qsizetype taken = 0;
    // What lies beyond the row never shows: the characters are taken until
    // they are well past its width, whatever kerning takes back.
    const qreal enough = width + table.ellipsisAdvance + 64;
    for (; taken < size && plain <= enough; ++taken) {
        const char16_t c = shown.at(taken).unicode();
        if (c < 0x20 || c >= GlyphTable::kEnd || c == 0x7F || c == 0xAD || table.glyph[c] == 0)
            return TableLayout::NeedsText;
        glyphs.append(table.glyph[c]);
        chars.append(c);
        plain += table.advance[c];
    }
    // The start ran out before the row did: more of the line is needed.
    if (taken == size && !whole && plain <= enough)
        return TableLayout::Undecided;
    QVarLengthArray<QPointF, 256> advances(glyphs.size() + 1);
    const QRawFont::LayoutFlags flags = table.kerning ? QRawFont::KernedAdvances : QRawFont::SeparateAdvances;
    const auto printable = [](char16_t c) {
        return c >= GlyphTable::kFirstPrintable && c < GlyphTable::kPastPrintable;
    };
    if (table.kerning && std::all_of(chars.begin(), chars.end(), printable)) {
        // Kerning moves a glyph by the one after it alone.
        for (qsizetype i = 0; i + 1 < glyphs.size(); ++i)
            advances[i] = QPointF(table.kernedAdvances(chars[i])[chars[i + 1] - GlyphTable::kFirstPrintable], 0);
        if (!glyphs.isEmpty())
            advances[glyphs.size() - 1] = QPointF(table.advance[chars.back()], 0);
    } else {
        table.raw.advancesForGlyphIndexes(glyphs.constData(), advances.data(), int(glyphs.size()), flags);
    }
    qreal total = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        total += advances[i].x();
    row.cut = false;
    qsizetype kept = glyphs.size();
    // A line fits as the laid-out text decides it: by its width rounded to
    // whole pixels, and never with more characters than pixels (and one).
    const bool fits = whole && taken == size && size <= qsizetype(width) + 1 && total < width + 0.5;
    if (!fits) {
        // As the text's own eliding does: the characters while their width
        // stays below what the ellipsis leaves, then the ellipsis.
        const qreal available = width - table.ellipsisAdvance;
        qreal sum = 0;
        kept = 0;
        while (kept + 1 < glyphs.size() && sum + advances[kept].x() < available) {
            sum += advances[kept].x();
            ++kept;
        }
        glyphs.resize(kept);
        glyphs.append(table.ellipsisGlyph);
        chars.resize(kept);
        chars.append(GlyphTable::kEnd);
        // Kerning moves a glyph by the one after it: only the last one kept
        // has a new neighbour, the ellipsis.
        const qsizetype from = qMax<qsizetype>(kept - 1, 0);
        table.raw.advancesForGlyphIndexes(glyphs.constData() + from, advances.data() + from,
                                          int(glyphs.size() - from), flags);
        row.cut = true;
    }
    // A glyph without an outline (a blank) draws nothing: the run holds
    // the others alone, which spares each blank its trip through the
    // painter and the glyph cache.
    QList<quint32> inked;
    QList<QPointF> positions;
    inked.reserve(glyphs.size());
    positions.reserve(glyphs.size());
    QRectF ink;
    qreal x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const QRectF bounds = table.boundsOf(chars[i]);
        if (!bounds.isEmpty()) {
            const QPointF at(x, table.ascent);
            inked.append(glyphs[i]);
            positions.append(at);
            ink |= bounds.translated(at);
        }
        x += advances[i].x();
    }
    row.run.setRawFont(table.raw);
    row.run.setGlyphIndexes(inked);
    row.run.setPositions(positions);
    row.ink = ink;
    row.shown = row.cut ? shown.left(kept) + QChar(0x2026) : shown;
    row.height = table.lineHeight;
    row.glyphs = true;
    return TableLayout::Done;
}

const ResultLineDelegate::Row *ResultLineDelegate::cachedRow(const RowKey &key, const QFont &font,
                                                             int width) const
{
    const Row *row = m_rows.object(key);
    return row && row->width == width && row->font == font ? row : nullptr;
}

const ResultLineDelegate::Row &ResultLineDelegate::keep(const RowKey &key, Row *row) const
{
    // Whatever the row leaves out of its line shows in its tooltip.
    row->cut = row->cut || !key.whole || row->shown != key.text;
    m_rows.insert(key, row);
    return *row;
}

const ResultLineDelegate::Row &ResultLineDelegate::rowFor(const QString &line, const QFont &font, int width) const
{
    return rowFor(WholeLine(line), font, width);
}

const ResultLineDelegate::Row &ResultLineDelegate::rowFor(const LineStart &line, const QFont &font,
                                                          int width) const
{
    RowKey key;
    key.text = line.start(shortStart(width), &key.whole);
    if (const Row *row = cachedRow(key, font, width))
        return *row;
    ++m_laidOut;
    auto *row = new Row;
    row->font = font;
    row->width = width;
    GlyphTable *table = g_useGlyphTables ? glyphTableFor(font) : nullptr;
    TableLayout laid = table ? layOutFromTable(*table, key.text, key.whole, width, *row) : TableLayout::NeedsText;
    if (laid == TableLayout::Done)
        return keep(key, row);
    // What decides the row lies further on: as much of the line as can
    // show, under a key of its own.
    if (!key.whole && key.text.size() < longStart(width)) {
        key.text = line.start(longStart(width), &key.whole);
        if (const Row *known = cachedRow(key, font, width)) {
            delete row;
            return *known;
        }
        if (laid == TableLayout::Undecided)
            laid = layOutFromTable(*table, key.text, key.whole, width, *row);
        if (laid == TableLayout::Done)
            return keep(key, row);
    }
    const QString &start = key.text;
    row->text.setTextFormat(Qt::PlainText);
    row->text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Most lines fit: their one layout both measures and draws them. No
    // character is narrower than a pixel, so a longer text never fits.
    const QString shown = RowText::firstLine(start);
    bool fits = (key.whole || shown.size() != start.size()) && shown.size() <= qsizetype(width) + 1;
    if (fits) {
        row->text.setText(shown);
        row->text.prepare(QTransform(), font);
        fits = row->text.size().width() <= width;
    }
    if (!fits) {
        row->text.setText(RowText::drawn(start, QFontMetrics(font), width));
        row->text.prepare(QTransform(), font);
    }
    row->shown = row->text.text();
    row->height = row->text.size().height();
    return keep(key, row);
}

void ResultLineDelegate::warmUpRow(const LineStart &line, const QFont &font, int width) const
{
    rowFor(line, font, width);
}

bool ResultLineDelegate::drawsFromGlyphTable(const QString &line, const QFont &font, int width) const
{
    return rowFor(line, font, width).glyphs;
}

void ResultLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = opt.text;

    // Background, selection and focus frame as the style draws them.
    opt.text.clear();
    styleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect textRect = textRectOf(opt);
    const Row &row = rowFor(line, opt.font, textRect.width());
    const qreal top = textRect.top() + (textRect.height() - row.height) / 2;
    painter->save();
    painter->setPen(textColourOf(opt));
    painter->setFont(opt.font);
    painter->setClipRect(textRect, Qt::IntersectClip);
    if (row.glyphs)
        painter->drawGlyphRun(QPointF(textRect.left(), top), row.run);
    else
        painter->drawStaticText(QPointF(textRect.left(), top), row.text);
    painter->restore();
}

void ResultLineDelegate::drawBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    styleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

bool ResultLineDelegate::styleDrawsNothing(const QStyleOptionViewItem &option, const QModelIndex &index,
                                           QWidget *viewport) const
{
    // Over the background the viewport is filled with, of one colour.
    if (!viewport->autoFillBackground())
        return false;
    const QBrush background = viewport->palette().brush(viewport->backgroundRole());
    if (background.style() != Qt::SolidPattern || !background.isOpaque())
        return false;
    const QStyle *style = styleOf(option);
    // A style sheet can change what a row looks like with no change to
    // anything the answer is kept by.
    if (style->inherits("QStyleSheetStyle"))
        return false;
    StyleProbe probe;
    probe.style = style;
    probe.palette = option.palette.cacheKey();
    probe.background = background.color().rgba();
    probe.state = option.state;
    probe.features = option.features;
    probe.position = option.viewItemPosition;
    probe.size = option.rect.size();
    probe.widget = option.widget;
    const StyleProbe &last = m_probe;
    if (last.style == probe.style && last.palette == probe.palette && last.background == probe.background
        && last.state == probe.state && last.features == probe.features && last.position == probe.position
        && last.size == probe.size && last.widget == probe.widget)
        return last.drawsNothing;
    // The row drawn by the style alone on an image of that colour.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.rect = QRect(QPoint(0, 0), option.rect.size());
    probe.drawsNothing = true;
    if (!opt.rect.isEmpty()) {
        QImage image(opt.rect.size(), QImage::Format_ARGB32_Premultiplied);
        const QRgb fill = qPremultiply(probe.background);
        image.fill(fill);
        QPainter painter(&image);
        style->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, opt.widget);
        painter.end();
        for (int y = 0; y < image.height() && probe.drawsNothing; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            probe.drawsNothing = std::all_of(line, line + image.width(), [fill](QRgb p) { return p == fill; });
        }
    }
    m_probe = probe;
    return probe.drawsNothing;
}

ResultLineDelegate::RowPainter::RowPainter(const ResultLineDelegate &delegate, QPainter &painter,
                                           QWidget *viewport)
    : m_delegate(delegate)
    , m_painter(painter)
    , m_viewport(viewport)
{
}

ResultLineDelegate::RowPainter::~RowPainter()
{
    pause();
}

void ResultLineDelegate::RowPainter::flush()
{
    if (m_glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(m_runFont);
    run.setGlyphIndexes(m_glyphs);
    run.setPositions(m_positions);
    m_glyphs.clear();
    m_positions.clear();
    if (m_batchClip) {
        m_painter.save();
        m_painter.setClipRect(m_batch, Qt::IntersectClip);
    }
    // The positions hold the place of each row already.
    m_painter.drawGlyphRun(QPointF(0, 0), run);
    if (m_batchClip)
        m_painter.restore();
}

void ResultLineDelegate::RowPainter::pause()
{
    flush();
    if (m_inText) {
        m_painter.restore();
        m_inText = false;
    }
}

void ResultLineDelegate::RowPainter::paint(const QStyleOptionViewItem &option, const QModelIndex &index,
                                           const LineStart &line)
{
    constexpr QStyle::State kDrawnByStyle = QStyle::State_Selected | QStyle::State_HasFocus
        | QStyle::State_MouseOver | QStyle::State_Editing;
    if ((option.state & kDrawnByStyle) || (option.features & QStyleOptionViewItem::Alternate)
        || !m_delegate.styleDrawsNothing(option, index, m_viewport)) {
        // The style draws with the painter as the view gave it.
        pause();
        m_delegate.drawBackground(&m_painter, option, index);
    }
    if (m_margin < 0)
        m_margin = textRectOf(option).left() - option.rect.left();
    const QRect textRect = option.rect.adjusted(m_margin, 0, -m_margin, 0);
    const Row &row = m_delegate.rowFor(line, option.font, textRect.width());
    const QPointF at(textRect.left(), textRect.top() + (textRect.height() - row.height) / 2);
    const QColor pen = textColourOf(option);
    if (m_inText && (m_font != option.font || m_pen != pen))
        flush();
    if (!m_inText) {
        m_painter.save();
        m_inText = true;
        m_painter.setFont(option.font);
        m_painter.setPen(pen);
        m_font = option.font;
        m_pen = pen;
    } else {
        if (m_font != option.font) {
            m_painter.setFont(option.font);
            m_font = option.font;
        }
        if (m_pen != pen) {
            m_painter.setPen(pen);
            m_pen = pen;
        }
    }
    // Glyphs whose outlines lie well inside the row, with a pixel to spare
    // for their edges, need no clip to stay in it; across and down apart.
    bool clipAcross = !row.glyphs;
    bool clipDown = !row.glyphs;
    if (row.glyphs && !row.ink.isEmpty()) {
        const QRectF ink = row.ink.translated(at).adjusted(-1, -1, 1, 1);
        clipAcross = std::floor(ink.left()) < textRect.left()
            || std::ceil(ink.right()) > textRect.left() + textRect.width();
        clipDown = std::floor(ink.top()) < textRect.top()
            || std::ceil(ink.bottom()) > textRect.top() + textRect.height();
    }
    const bool clip = clipAcross || clipDown;
    if (row.glyphs && !clipDown) {
        // Rows that stay inside their own height share one clip, the rows
        // one above the other: where a row reaches past the left or right
        // of its text, the rows' clip cuts it as its own would.
        const bool sameColumn = m_batch.left() == textRect.left() && m_batch.width() == textRect.width()
            && m_batch.bottom() + 1 == textRect.top();
        if (!m_glyphs.isEmpty() && (m_runFont != row.run.rawFont() || !sameColumn))
            flush();
        if (m_glyphs.isEmpty()) {
            m_runFont = row.run.rawFont();
            m_batch = textRect;
            m_batchClip = false;
        } else {
            m_batch.setBottom(textRect.bottom());
        }
        m_batchClip = m_batchClip || clipAcross;
        m_glyphs.append(row.run.glyphIndexes());
        // Each position as drawing the row's run at its place gives it.
        const QList<QPointF> positions = row.run.positions();
        for (const QPointF &p : positions)
            m_positions.append(at + p);
        return;
    }
    flush();
    if (clip) {
        m_painter.save();
        m_painter.setClipRect(textRect, Qt::IntersectClip);
    }
    if (row.glyphs)
        m_painter.drawGlyphRun(at, row.run);
    else
        m_painter.drawStaticText(at, row.text);
    if (clip)
        m_painter.restore();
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
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = index.data(Qt::ToolTipRole).toString();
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
    opt.text = QStringLiteral("X");
    const QSize one = styleOf(opt)->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget);
    return QSize(one.width(), one.height());
}
