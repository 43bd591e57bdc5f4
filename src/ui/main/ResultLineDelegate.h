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

    // Readies what the first rows drawn in font need (the font's glyph
    // table, the printable ASCII glyphs rendered into the glyph cache),
    // once view has drawn itself for the first time and the program has
    // nothing else to do: the first keystroke then draws as fast as the
    // next ones.
    void warmUpAfterFirstPaint(QAbstractItemView *view);
    void warmUp(const QFont &font) const;

    // For tests: rows laid out as text only, never from a font's glyph
    // table, to compare the two.
    static void useGlyphTables(bool use);

private:
    struct Row
    {
        // Drawn as glyphs from the font's table, or as a laid-out text.
        bool glyphs = false;
        QGlyphRun run;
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
    };

    const Row &rowFor(const QString &line, const QFont &font, int width) const;
    const GlyphTable *glyphTableFor(const QFont &font) const;
    static bool layOutFromTable(const GlyphTable &table, const QString &shown, int width, Row &row);

    // The rows of about two screens of a large list.
    mutable QCache<QString, Row> m_rows{256};
    mutable std::unique_ptr<GlyphTable> m_table;
};
