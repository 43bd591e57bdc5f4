#pragma once

#include <QCache>
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <memory>

// Draws a result line as a list box does: one line of text from the left
// edge. A line that goes on below (a line break in its texts) shows its
// first line and a marker, and one wider than the list ends with an
// ellipsis; either way the whole line is the row's tooltip.
//
// The text of a row is laid out once and kept for the rows drawn lately
// (the standard delegate lays it out three times on every paint, to
// measure, to shorten it and to draw it), which keeps a keystroke's redraw
// short and makes the next pass over the same rows cheaper still.
class ResultLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Every line is one text line high; the width does not depend on the
    // text, so no line widens the list into a horizontal scroll.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The tooltip shows only where the row cannot show its whole line.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The text that the row of index shows, drawn with option.
    QString drawnText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    // Readies what the first rows drawn in font need, a piece at a time:
    // the font's glyph table, and the glyphs of the characters first to
    // last (printable ASCII unless told; none when first > last) rendered
    // into the glyph cache. The window that shows the rows does it while it
    // has nothing else to do, so that the first keystroke draws as fast as
    // the next ones.
    void warmUp(const QFont &font, char16_t first = 0x20, char16_t last = 0x7E) const;
    // The same for the kerned advances after the printable ASCII
    // characters first to last, which the first rows would otherwise look
    // up one leading character at a time.
    void warmUpKerning(const QFont &font, char16_t first = 0x20, char16_t last = 0x7E) const;

    class LineStart;
    // Lays out the row of line as a row width pixels wide in font shows it,
    // and keeps it with the rows drawn lately, as drawing it would: a row
    // drawn next from the same start is drawn as it would have been, only
    // sooner.
    void warmUpRow(const LineStart &line, const QFont &font, int width) const;
    // For tests: the rows laid out so far, drawn or warmed up.
    quint64 rowsLaidOut() const { return m_laidOut; }

    // For tests: rows laid out as text only, never from a font's glyph
    // table, to compare the two.
    static void useGlyphTables(bool use);
    // For benchmarks: the rows drawn so far forgotten, so that the next
    // paint draws rows new to it, as after most keystrokes.
    void forgetRows() { m_rows.clear(); }
    // For tests: whether a row of line in font, width pixels wide, is drawn
    // from the font's glyph table.
    bool drawsFromGlyphTable(const QString &line, const QFont &font, int width) const;

    // What a row needs of its line: the line's first units UTF-16 code
    // units (all of it when it is shorter), and whether that is the whole
    // line. Of a long line only the start that can show is ever read.
    class LineStart
    {
    public:
        virtual ~LineStart() = default;
        virtual QString start(qsizetype units, bool *whole) const = 0;
    };

    // Draws a view's rows one after the other, exactly as paint() draws
    // each of them, for a model that gives a line no other role than its
    // text (no font, colours, alignment, check or icon of its own): the
    // style is asked to draw only the rows on which it draws anything
    // (selected, current, under the mouse, alternate, or a style that draws
    // every row), and the painter's state is set once for all of them.
    class RowPainter
    {
    public:
        RowPainter(const ResultLineDelegate &delegate, QPainter &painter, QWidget *viewport);
        ~RowPainter();
        RowPainter(const RowPainter &) = delete;
        RowPainter &operator=(const RowPainter &) = delete;

        // option as the view gives it for index, with its rect and state.
        void paint(const QStyleOptionViewItem &option, const QModelIndex &index, const LineStart &line);
        // Gives the painter back in the state it had, for drawing of
        // another kind; the next row takes it again.
        void pause();

    private:
        // Draws the glyphs gathered so far.
        void flush();

        const ResultLineDelegate &m_delegate;
        QPainter &m_painter;
        QWidget *m_viewport;
        bool m_inText = false;
        QColor m_pen;
        QFont m_font;
        int m_margin = -1;
        // The glyphs of rows one below the other, in one font and colour,
        // at their places in the viewport: drawn together in one run,
        // which costs less than a run for each row. Their outlines lie
        // inside their own rows' height, so the order they are drawn in
        // does not change a pixel. m_batch is where their texts lie, the
        // clip of all of them when one needs it.
        QRawFont m_runFont;
        QList<quint32> m_glyphs;
        QList<QPointF> m_positions;
        QRect m_batch;
        bool m_batchClip = false;
    };

private:
    struct Row
    {
        // Drawn as glyphs from the font's table, or as a laid-out text.
        bool glyphs = false;
        QGlyphRun run;
        // Where the glyphs' outlines lie, from the run's origin (glyphs).
        QRectF ink;
        QStaticText text;
        QString shown;  // what the row shows of the line
        qreal height = 0;  // of the text line
        QFont font;
        int width = -1;
        bool cut = false;  // the row does not show the whole line
    };

    // The glyphs and advances of the characters up to U+02FF in a font,
    // looked up once: a row of such characters needs no shaping, only the
    // sum of its advances, to be measured, cut to the row and drawn.
    struct GlyphTable
    {
        static constexpr char16_t kEnd = 0x300;
        QFont font;
        QRawFont raw;
        qreal ascent = 0;
        qreal lineHeight = 0;
        quint32 glyph[kEnd] = {};
        qreal advance[kEnd] = {};
        quint32 ellipsisGlyph = 0;
        qreal ellipsisAdvance = 0;
        bool kerning = false;
        // The outline's bounds of each glyph above, looked up when first
        // drawn (the ellipsis last).
        QRectF bounds[kEnd + 1];
        bool bounded[kEnd + 1] = {};
        QRectF boundsOf(char16_t c);
        // For printable ASCII, the advance of a character before each
        // other one, kerning included, looked up for all of them when the
        // character is first met.
        static constexpr char16_t kFirstPrintable = 0x20;
        static constexpr char16_t kPastPrintable = 0x7F;
        std::unique_ptr<qreal[]> kernedAfter[kPastPrintable];
        const qreal *kernedAdvances(char16_t c);
    };

    // A row's text as far as it decides the row, and whether it is the
    // whole line: two lines that start alike share a row when the row
    // never shows what follows.
    struct RowKey
    {
        QString text;
        bool whole = true;
        friend bool operator==(const RowKey &a, const RowKey &b)
        {
            return a.whole == b.whole && a.text == b.text;
        }
        friend size_t qHash(const RowKey &key, size_t seed = 0)
        {
            return qHash(key.text, seed) ^ size_t(key.whole);
        }
    };

    enum class TableLayout { Done, Undecided, NeedsText };

    const Row &rowFor(const QString &line, const QFont &font, int width) const;
    const Row &rowFor(const LineStart &line, const QFont &font, int width) const;
    const Row *cachedRow(const RowKey &key, const QFont &font, int width) const;
    const Row &keep(const RowKey &key, Row *row) const;
    GlyphTable *glyphTableFor(const QFont &font) const;
    static TableLayout layOutFromTable(GlyphTable &table, const QString &start, bool whole, int width, Row &row);
    // The style's background, selection and focus frame of a row.
    void drawBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Whether the style leaves a row drawn with option as the viewport's
    // background already has it; asked once for each kind of row.
    bool styleDrawsNothing(const QStyleOptionViewItem &option, const QModelIndex &index, QWidget *viewport) const;

    // The rows of about two screens of a large list.
    mutable QCache<RowKey, Row> m_rows{256};
    mutable std::unique_ptr<GlyphTable> m_table;
    mutable quint64 m_laidOut = 0;

    // The last kind of row the style was asked about, and its answer.
    struct StyleProbe
    {
        const QStyle *style = nullptr;
        qint64 palette = 0;
        QRgb background = 0;
        QStyle::State state;
        QStyleOptionViewItem::ViewItemFeatures features;
        QStyleOptionViewItem::ViewItemPosition position = QStyleOptionViewItem::Invalid;
        QSize size;
        const QWidget *widget = nullptr;
        bool drawsNothing = false;
    };
    mutable StyleProbe m_probe;
};
