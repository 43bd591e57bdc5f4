// How a list row shows a result line: a text with a line break shows its
// first line and a marker, a line wider than the list ends with an
// ellipsis and has the whole line as its tooltip, and selecting the row
// still copies the whole data. The same in the search window and in the
// edit window.
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "store/RecordStore.h"
#include "ui/edit/DataBox.h"
#include "ui/edit/EditForm.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/ResultLineDelegate.h"
#include "ui/widgets/ResultListModel.h"
#include "ui/widgets/ResultListView.h"
#include "ui/widgets/RowText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStringListModel>
#include <QListView>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {
const QString kMultiLineData = QStringLiteral("first line\nsecond line\nthird");
const QString kLongData = QStringLiteral("long ").repeated(200) + QStringLiteral("end");

// The option a view draws a row with.
QStyleOptionViewItem rowOption(const QListView *list, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(index);
    option.font = list->font();
    option.widget = list;
    return option;
}

QString drawnText(const QListView *list, int row)
{
    const QModelIndex index = list->model()->index(row, 0);
    const auto *delegate = qobject_cast<const ResultLineDelegate *>(list->itemDelegate());
    if (!delegate)
        return QStringLiteral("(no result line delegate)");
    return delegate->drawnText(rowOption(list, index), index);
}

// Asks the list for the tooltip of a row, as hovering the mouse over it
// does; the tooltip's text, empty when none shows.
QString toolTipOfRow(QListView *list, int row)
{
    QToolTip::hideText();  // goes after a moment
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(the last tooltip stays)");
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QHelpEvent event(QEvent::ToolTip, r.center(), list->viewport()->mapToGlobal(r.center()));
    QCoreApplication::sendEvent(list->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
}

class TestResultRows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;  // an empty program folder: no list.dat to load
    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<MainForm> m_form;

    // Records with a line break, a short line and a line far wider than
    // the list, and a window over them that lists all three.
    MainForm &open()
    {
        m_form.reset();
        m_store = std::make_unique<RecordStore>();
        m_store->AppendRecord(QStringLiteral("notes"), kMultiLineData);
        m_store->AppendRecord(QStringLiteral("short"), QStringLiteral("one line"));
        m_store->AppendRecord(QStringLiteral("wide"), kLongData);
        m_form = std::make_unique<MainForm>(*m_store);
        m_form->show();
        m_form->activateWindow();
        if (!QTest::qWaitForWindowActive(m_form.get()))
            QTest::qFail("the window did not become active", __FILE__, __LINE__);
        m_form->Option3->setChecked(true);
        QTest::keyClicks(m_form->Text1, QStringLiteral("n"));
        if (m_form->resultLines()->lineCount() != 3)
            QTest::qFail("the search did not list the three records", __FILE__, __LINE__);
        return *m_form;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Folders::setProgramFolderPathForTesting(m_folder.path());
    }

    void cleanup()
    {
        QToolTip::hideText();
        m_form.reset();
        m_store.reset();
    }

    void firstLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one line") << QStringLiteral("bank: 12 34") << QStringLiteral("bank: 12 34");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line feed") << QStringLiteral("h: one\ntwo") << QStringLiteral("h: one \u2026");
        QTest::newRow("several") << QStringLiteral("h: a\nb\nc") << QStringLiteral("h: a \u2026");
        QTest::newRow("carriage return") << QStringLiteral("h: a\r\nb") << QStringLiteral("h: a \u2026");
        QTest::newRow("line separator") << QStringLiteral("h: a\u2028b") << QStringLiteral("h: a \u2026");
        QTest::newRow("break at once") << QStringLiteral("h: \nrest") << QStringLiteral("h:  \u2026");
        QTest::newRow("break in handle") << QStringLiteral("a\nb: c") << QStringLiteral("a \u2026");
        QTest::newRow("break at end") << QStringLiteral("h: a\n") << QStringLiteral("h: a \u2026");
    }

    void firstLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(RowText::firstLine(line), shown);
    }

    // A row drawn from the font's glyph table looks exactly as the same
    // line laid out as text: every pixel, at every width, also where the
    // line is cut with an ellipsis, has a marker, pairs that kern, letters
    // beyond ASCII, or characters that only a layout can draw.
    void rowsFromGlyphTablesLookAsLaidOut_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringLiteral("bank: account 12 34, branch (north)");
        QTest::newRow("kerning pairs") << QStringLiteral("AVATAR: To WAVE, Yo! LT Fa P. Te Vo");
        QTest::newRow("beyond ASCII") << QStringLiteral("Müller: Straße 5, Åre, Ørsted, çà, ñ, ÉÈ");
        QTest::newRow("marker") << QStringLiteral("notes: first line\nsecond");
        QTest::newRow("long") << QStringLiteral("wide: ") + kLongData;
        QTest::newRow("combining mark") << QStringLiteral("e\u0301t\u0301: cafe\u0301");
        QTest::newRow("other script") << QStringLiteral("Ελλάδα: Ἀθῆναι, Москва");
        QTest::newRow("tab") << QStringLiteral("a\tb: c\td");
        QTest::newRow("empty") << QString();
    }

    void rowsFromGlyphTablesLookAsLaidOut()
    {
        QFETCH(QString, line);
        QListView view;
        QStringListModel model({line});
        view.setModel(&model);
        const QModelIndex index = model.index(0, 0);
        // The default font, and the one the windows give their lists.
        for (const QFont &font : {view.font(), Fonts::controlFont()}) {
            const auto render = [&](bool tables, int width) {
                ResultLineDelegate::useGlyphTables(tables);
                ResultLineDelegate delegate;  // a row cache of its own
                QStyleOptionViewItem option;
                option.initFrom(view.viewport());
                option.font = font;
                option.rect = QRect(0, 0, width, delegate.sizeHint(option, index).height());
                option.widget = &view;
                QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                QPainter painter(&image);
                delegate.paint(&painter, option, index);
                painter.end();
                return std::make_pair(image, delegate.drawnText(option, index));
            };
            for (const int width : {12, 40, 97, 180, 400, 1600}) {
                const auto [laidOut, laidOutText] = render(false, width);
                const auto [fromTable, fromTableText] = render(true, width);
                ResultLineDelegate::useGlyphTables(true);
                QCOMPARE(fromTableText, laidOutText);
                QVERIFY2(
                    fromTable == laidOut,
                    qPrintable(
                        QStringLiteral("%1, width %2: %3").arg(font.toString()).arg(width).arg(laidOutText)));
            }
            // Otherwise the comparison shows nothing: the plain line is
            // drawn from the table.
            if (QTest::currentDataTag() == QByteArray("plain"))
                QVERIFY2(ResultLineDelegate().drawsFromGlyphTable(line, font, 400), qPrintable(font.toString()));
        }
    }

    // The whole list drawn at once looks exactly as when each row is drawn
    // on its own by the delegate, in every state a row can be in.
    void listLooksAsDrawnRowByRow_data()
    {
        QTest::addColumn<QString>("state");
        for (const char *state :
             {"plain", "selected", "current with focus", "under the mouse", "disabled", "inactive window",
              "alternate rows", "dark palette", "scrolled", "style that marks every row"})
            QTest::newRow(state) << QString::fromLatin1(state);
    }

    void listLooksAsDrawnRowByRow()
    {
        QFETCH(QString, state);
        RecordStore store;
        const QList<std::pair<QString, QString>> records{
            {QStringLiteral("bank"), QStringLiteral("account 12 34, branch (north)")},
            {QStringLiteral("AVATAR"), QStringLiteral("To WAVE, Yo! LT Fa P. Te Vo")},
            {QStringLiteral("wide"), kLongData},
            {QStringLiteral("e\u0301t\u0301"), QStringLiteral("cafe\u0301 na\u0308ive")},
            {QStringLiteral("notes"), kMultiLineData},
            {QStringLiteral("large"), QStringLiteral("x2 kB ").repeated(340)},
            {QStringLiteral("Müller"), QStringLiteral("Straße 5, Åre, Ørsted, çà, ñ, ÉÈ")},
            {QStringLiteral("Ελλάδα"), QStringLiteral("Ἀθῆναι, Москва")},
            {QStringLiteral("jumpy"), QStringLiteral("gjpqy|[]{}()_ ÅÉÎÕÜ")},
            {QStringLiteral("empty"), QString()},
        };
        QList<qint16> numbers;
        for (int i = 0; i < 4; ++i) {
            for (const auto &[handle, data] : records) {
                store.AppendRecord(handle + QString::number(i), data);
                numbers.append(qint16(store.RecordCount()));
            }
        }
        ResultListModel model;
        model.setLines(store.texts(), numbers);
        QWidget window;
        window.resize(420, 260);
        ResultListView view(&window);
        view.setGeometry(window.rect());
        view.setFont(Fonts::controlFont());
        view.setModel(&model);
        view.setItemDelegate(new ResultLineDelegate(&view));
        QWidget other;  // takes the activation away
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        const QRect third = view.visualRect(model.index(2, 0));
        if (state == QLatin1String("selected")) {
            view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
            view.selectionModel()->select(model.index(4, 0), QItemSelectionModel::Select);
        } else if (state == QLatin1String("current with focus")) {
            view.setFocus();
            view.selectionModel()->setCurrentIndex(model.index(3, 0), QItemSelectionModel::NoUpdate);
            view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
            QVERIFY(view.hasFocus());
        } else if (state == QLatin1String("under the mouse")) {
            QHoverEvent hover(QEvent::HoverMove, third.center(), view.viewport()->mapToGlobal(third.center()),
                              QPointF(-1, -1));
            QCoreApplication::sendEvent(view.viewport(), &hover);
        } else if (state == QLatin1String("disabled")) {
            view.setEnabled(false);
        } else if (state == QLatin1String("inactive window")) {
            view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else if (state == QLatin1String("alternate rows")) {
            view.setAlternatingRowColors(true);
        } else if (state == QLatin1String("dark palette")) {
            QPalette dark;
            dark.setColor(QPalette::Base, QColor(30, 30, 34));
            dark.setColor(QPalette::AlternateBase, QColor(44, 44, 50));
            dark.setColor(QPalette::Text, QColor(225, 225, 220));
            dark.setColor(QPalette::Window, QColor(40, 40, 44));
            dark.setColor(QPalette::WindowText, QColor(225, 225, 220));
            dark.setColor(QPalette::Highlight, QColor(60, 110, 190));
            dark.setColor(QPalette::HighlightedText, Qt::white);
            view.setPalette(dark);
            view.selectionModel()->select(model.index(5, 0), QItemSelectionModel::Select);
        } else if (state == QLatin1String("style that marks every row")) {
            // A stripe at the left of every row, drawn under its text.
            class MarkingStyle : public QProxyStyle
            {
            public:
                void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const override
                {
                    if (element == PE_PanelItemViewItem)
                        painter->fillRect(option->rect.adjusted(0, 0, -option->rect.width() + 6, 0), Qt::red);
                    QProxyStyle::drawPrimitive(element, option, painter, widget);
                }
            };
            auto *style = new MarkingStyle;
            style->setParent(&view);
            view.setStyle(style);
        } else if (state == QLatin1String("style sheet")) {
            // Drawn once with a sheet that leaves the rows as they are.
            view.setStyleSheet(QStringLiteral("QListView::item { }"));
            view.grab();
            view.setStyleSheet(QStringLiteral("QListView::item { background: #d0f4ff; }"));
        } else if (state == QLatin1String("scrolled")) {
            view.verticalScrollBar()->setValue(7);
            view.selectionModel()->select(model.index(9, 0), QItemSelectionModel::Select);
        }

        const auto grab = [&view](bool atOnce) {
            ResultListView::useRowPainter(atOnce);
            const QImage image = view.viewport()->grab().toImage();
            ResultListView::useRowPainter(true);
            return image;
        };
        const QImage rowByRow = grab(false);
        const QImage atOnce = grab(true);
        QCOMPARE(atOnce.size(), rowByRow.size());
        if (atOnce != rowByRow) {
            for (int y = 0; y < atOnce.height(); ++y) {
                for (int x = 0; x < atOnce.width(); ++x) {
                    if (atOnce.pixel(x, y) != rowByRow.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("first different pixel at %1,%2 (row %3)")
                                             .arg(x)
                                             .arg(y)
                                             .arg(view.indexAt(QPoint(x, y)).row())));
                }
            }
        }
        // Drawn a second time, from the rows kept, still the same.
        QCOMPARE(grab(true), rowByRow);
    }

    void drawnTextFitsTheRow()
    {
        const QFontMetrics metrics(QGuiApplication::font());
        const QString line = QStringLiteral("h: ") + kLongData;
        for (const int width : {1, 40, 300}) {
            const QString drawn = RowText::drawn(line, metrics, width);
            QVERIFY2(drawn.endsWith(QChar(0x2026)), qPrintable(drawn));
            QVERIFY(drawn.size() < line.size());
            QVERIFY(metrics.horizontalAdvance(drawn) <= qMax(width, metrics.horizontalAdvance(QChar(0x2026))));
        }
        // Wide enough: unchanged, or the first line with its marker.
        QCOMPARE(RowText::drawn(QStringLiteral("h: x"), metrics, 2000), QStringLiteral("h: x"));
        QCOMPARE(RowText::drawn(QStringLiteral("h: x\ny"), metrics, 2000), QStringLiteral("h: x \u2026"));
        // A first line too wide for the row is cut with the ellipsis.
        const QString cut =
            RowText::drawn(QStringLiteral("h: ") + kLongData + QStringLiteral("\nnext"), metrics, 200);
        QVERIFY2(cut.endsWith(QChar(0x2026)) && !cut.contains(QStringLiteral("next")), qPrintable(cut));
    }

    void modelHoldsTheWholeLine()
    {
        MainForm &f = open();
        const QAbstractItemModel *model = f.List1->model();
        const QString whole = QStringLiteral("notes: ") + kMultiLineData;
        QCOMPARE(model->data(model->index(0, 0), Qt::DisplayRole).toString(), whole);
        QCOMPARE(model->data(model->index(0, 0), Qt::ToolTipRole).toString(), whole);
        QCOMPARE(f.resultLines()->line(0), whole);
        QCOMPARE(model->data(model->index(2, 0), Qt::ToolTipRole).toString(),
                 QStringLiteral("wide: ") + kLongData);
    }

    void resultListRows()
    {
        MainForm &f = open();
        QCOMPARE(drawnText(f.List1, 0), QStringLiteral("notes: first line \u2026"));
        QCOMPARE(drawnText(f.List1, 1), QStringLiteral("short: one line"));
        const QString wide = drawnText(f.List1, 2);
        QVERIFY2(wide.startsWith(QStringLiteral("wide: long long")) && wide.endsWith(QChar(0x2026)),
                 qPrintable(wide));
        QVERIFY(QFontMetrics(f.List1->font()).horizontalAdvance(wide) < f.List1->viewport()->width());
    }

    void toolTipIsTheWholeLine()
    {
        MainForm &f = open();
        const QString multi = toolTipOfRow(f.List1, 0);
        QVERIFY2(multi.contains(QStringLiteral("notes: first line\nsecond line\nthird")), qPrintable(multi));
        const QString wide = toolTipOfRow(f.List1, 2);
        QVERIFY2(wide.contains(QStringLiteral("wide: ") + kLongData), qPrintable(wide.left(200)));
        // A row that shows all of its line needs no tooltip.
        QCOMPARE(toolTipOfRow(f.List1, 1), QString());
    }

    void toolTipShowsMarkupAsText()
    {
        m_store = std::make_unique<RecordStore>();
        m_store->AppendRecord(QStringLiteral("<b>tag</b>"), QStringLiteral("a & b\n<i>c</i>"));
        m_form = std::make_unique<MainForm>(*m_store);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->Option3->setChecked(true);
        m_form->SearchTyping = -1;
        m_form->Text1->setText(QStringLiteral("b"));
        QCOMPARE(m_form->resultLines()->lineCount(), 1);
        const QString tip = toolTipOfRow(m_form->List1, 0);
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;tag&lt;/b&gt;: a &amp; b\n&lt;i&gt;c&lt;/i&gt;")),
                 qPrintable(tip));
    }

    void selectingCopiesTheWholeData()
    {
        MainForm &f = open();
        for (const int row : {0, 2}) {
            QGuiApplication::clipboard()->setText(QStringLiteral("(untouched)"));
            f.List1->selectionModel()->clearSelection();
            const QRect r = f.List1->visualRect(f.resultLines()->index(row));
            QTest::mouseClick(f.List1->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
                     row == 0 ? kMultiLineData : kLongData);
        }
    }

    void editListRows()
    {
        m_store = std::make_unique<RecordStore>();
        m_store->AppendRecord(QStringLiteral("notes"), kMultiLineData);
        m_store->AppendRecord(QStringLiteral("wide"), kLongData);
        QWidget mainWindow;
        QPointer<EditForm> edit = new EditForm(*m_store, &mainWindow);
        QCOMPARE(drawnText(edit->List1, 0), QStringLiteral("notes: first line \u2026"));
        QVERIFY(drawnText(edit->List1, 1).endsWith(QChar(0x2026)));
        QVERIFY(toolTipOfRow(edit->List1, 0).contains(QStringLiteral("notes: ") + kMultiLineData));
        // Taking the record into the boxes takes it whole.
        edit->Option2->setChecked(true);
        const QRect r = edit->List1->visualRect(edit->List1->model()->index(0, 0));
        QTest::mouseClick(edit->List1->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QCOMPARE(edit->SelectedRecord(), qint16(1));
        QCOMPARE(edit->Text1->text(), QStringLiteral("notes"));
        QCOMPARE(edit->Text2->text(), kMultiLineData);
        edit->close();
        QTRY_VERIFY(edit.isNull());
    }
};

QTEST_MAIN(TestResultRows)
#include "tst_resultrows.moc"
