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

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QListView>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {
// Three lines, so a row can show only "first line" and the marker, while the tooltip and the
// clipboard must still give back both breaks.
const QString kMultiLineData = QStringLiteral("first line\nsecond line\nthird");
// 200 times five characters and "end" make 1003 characters without a break, so whatever a row
// leaves out of it is left out for its width alone.
const QString kLongData = QStringLiteral("long ").repeated(200) + QStringLiteral("end");

// The option a view draws a row with.
QStyleOptionViewItem rowOption(const QListView *list, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    // initFrom() has put the viewport's whole rect here. The row's own rect has to replace it
    // afterwards, because the text is cut to this width.
    option.rect = list->visualRect(index);
    option.font = list->font();
    option.widget = list;
    return option;
}

// The room a row's text leaves at each side, as the style gives it.
int textMargin(const QWidget &view)
{
    // Qt's common style keeps the text of an item this far from each side: the focus frame's
    // margin and one pixel more. With a metric of 2 that is 3 at each side, so a row 97 wide has
    // 91 for its text.
    return view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
}

// Asks the list's own delegate for the text instead of reading pixels. A list with another
// delegate gives a text that no check here expects, so the test fails with a readable message and
// not on a null pointer.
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
    // A tip still showing from the row before would be read as this row's. If it does not go in
    // time, the text returned matches neither a line nor the empty string, so either kind of check
    // fails.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(the last tooltip stays)");
    const QRect r = list->visualRect(list->model()->index(row, 0));
    // The view finds the row by the position within the viewport, and the global position says
    // where on the screen the tip goes.
    QHelpEvent event(QEvent::ToolTip, r.center(), list->viewport()->mapToGlobal(r.center()));
    // sendEvent() returns after the event is handled, so the tip can be read at once.
    QCoreApplication::sendEvent(list->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
}

// Holds one store and one window for the test that is running. Tests on the main window fill them
// through open() or by hand; the tests of RowText and of the delegates leave them null.
class TestResultRows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;  // an empty program folder: no list.dat to load
    // Declared before the form that is built over it: members are destroyed in reverse order, so
    // the form goes first and never outlives its store.
    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<MainForm> m_form;

    // Records with a line break, a short line and a line far wider than
    // the list, and a window over them that lists all three.
    MainForm &open()
    {
        // The old form has to go before the next line replaces the store it was built over.
        m_form.reset();
        m_store = std::make_unique<RecordStore>();
        m_store->AppendRecord(QStringLiteral("notes"), kMultiLineData);
        m_store->AppendRecord(QStringLiteral("short"), QStringLiteral("one line"));
        m_store->AppendRecord(QStringLiteral("wide"), kLongData);
        m_form = std::make_unique<MainForm>(*m_store);
        m_form->show();
        m_form->activateWindow();
        // QVERIFY would return without a value, which a function that returns a reference cannot
        // do. qFail() records the failure, and open() then goes on to hand out the form.
        if (!QTest::qWaitForWindowActive(m_form.get()))
            QTest::qFail("the window did not become active", __FILE__, __LINE__);
        m_form->Option3->setChecked(true);
        // An "n" is in all three records, but in "short" and "wide" only in the data ("one line",
        // "long"), so three rows appear only if the search looks there too.
        QTest::keyClicks(m_form->Text1, QStringLiteral("n"));
        if (m_form->resultLines()->lineCount() != 3)
            QTest::qFail("the search did not list the three records", __FILE__, __LINE__);
        // The rows follow the order of appending, and the tests count on it: row 0 is "notes" with
        // its line breaks, row 1 is "short", row 2 is "wide".
        return *m_form;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Has to come before the first form is made, so that the forms find the empty folder and
        // not the one the test program runs from.
        Folders::setProgramFolderPathForTesting(m_folder.path());
        // The style asked for is the one the rows are drawn in.
        if (const QString style = qEnvironmentVariable("QT_STYLE_OVERRIDE"); !style.isEmpty())
            QCOMPARE(QApplication::style()->name().toLower(), style.toLower());
    }

    // Runs after each test and each data row, also when a check has failed and returned early, so
    // no tip or window reaches the next one. The form goes before its store.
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
        // Without a break there is no marker, so an empty line stays empty.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line feed") << QStringLiteral("h: one\ntwo") << QStringLiteral("h: one \u2026");
        QTest::newRow("several") << QStringLiteral("h: a\nb\nc") << QStringLiteral("h: a \u2026");
        // The cut comes before the carriage return, so none is left at the end of the text shown.
        QTest::newRow("carriage return") << QStringLiteral("h: a\r\nb") << QStringLiteral("h: a \u2026");
        QTest::newRow("line separator") << QStringLiteral("h: a\u2028b") << QStringLiteral("h: a \u2026");
        // The line's own space stays and the marker brings another, which makes two spaces before
        // the ellipsis.
        QTest::newRow("break at once") << QStringLiteral("h: \nrest") << QStringLiteral("h:  \u2026");
        QTest::newRow("break in handle") << QStringLiteral("a\nb: c") << QStringLiteral("a \u2026");
        // A break with nothing after it still gets the marker, since the data is more than the row
        // shows.
        QTest::newRow("break at end") << QStringLiteral("h: a\n") << QStringLiteral("h: a \u2026");
    }

    void firstLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(RowText::firstLine(line), shown);
    }

    // A row looks exactly as Qt's own delegate draws the line's first line
    // in a row of that width: every pixel, at every width, also where the
    // line is cut with an ellipsis, has a marker, ligatures, characters of
    // no width, combining marks, right-to-left or other scripts; and the
    // text it shows is the one Qt cuts it to.
    void rowsLookAsQtDrawsThem_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringLiteral("bank: account 12 34, branch (north)");
        QTest::newRow("kerning pairs") << QStringLiteral("AVATAR: To WAVE, Yo! LT Fa P. Te Vo");
        QTest::newRow("ligatures") << QStringLiteral("fi: office, fluffy waffle, ffi ffl fl fi");
        QTest::newRow("beyond ASCII") << QStringLiteral("Müller: Straße 5, Åre, Ørsted, çà, ñ, ÉÈ");
        QTest::newRow("marker") << QStringLiteral("notes: first line\nsecond");
        QTest::newRow("long") << QStringLiteral("wide: ") + kLongData;
        // The run of 600 takes no room, so the number of characters says nothing about the width
        // of this line.
        QTest::newRow("zero-width spaces")
            << QStringLiteral("a") + QString(600, QChar(0x200B)) + QStringLiteral(": bcd efg hij klm nop");
        QTest::newRow("zero-width joiners") << QStringLiteral("a\u200Db\u200Cc\u2060d: e\uFEFFf");
        QTest::newRow("combining mark") << QStringLiteral("e\u0301t\u0301: cafe\u0301 na\u0308ive");
        QTest::newRow("right to left") << QStringLiteral("שלום: مرحبا بالعالم, abc 123");
        QTest::newRow("other script") << QStringLiteral("Ελλάδα: Ἀθῆναι, Москва");
        QTest::newRow("tab") << QStringLiteral("a\tb: c\td");
        QTest::newRow("empty") << QString();
    }

    void rowsLookAsQtDrawsThem()
    {
        QFETCH(QString, line);
        QListView view;
        QStringListModel ours({line});
        // Qt's delegate is given the line already shortened, so the comparison is about drawing
        // alone; firstLine() above checks the shortening itself.
        QStringListModel plain({RowText::firstLine(line)});
        view.setModel(&ours);
        // The default font, and the one the windows give their lists.
        for (const QFont &font : {view.font(), Fonts::controlFont()}) {
            // From 12, where the margins may leave less than an ellipsis needs, to 1600, where the
            // shorter lines fit whole.
            for (const int width : {12, 40, 97, 180, 400, 1600}) {
                for (const bool selected : {false, true}) {
                    // A new delegate for each case, so that nothing kept from another font, width
                    // or selection can answer for this one.
                    ResultLineDelegate delegate;
                    QStyledItemDelegate qtDelegate;
                    QStyleOptionViewItem option;
                    option.initFrom(view.viewport());
                    option.font = font;
                    // initFrom() took the metrics of the viewport's font. Setting the font alone
                    // would leave them as they were, and the text would be measured in one font
                    // and drawn in another.
                    option.fontMetrics = QFontMetrics(font);
                    option.widget = &view;
                    option.showDecorationSelected =
                        view.style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, &view);
                    option.textElideMode = view.textElideMode();
                    // The view is never shown, so initFrom() does not find an active window.
                    // Without this flag a selected row would be drawn in the colours of an
                    // inactive one.
                    option.state |= QStyle::State_Active;
                    if (selected)
                        option.state |= QStyle::State_Selected;
                    // One height for both delegates, so that the two images have the same size and
                    // can be compared.
                    option.rect = QRect(0, 0, width, delegate.sizeHint(option, ours.index(0)).height());
                    const auto render = [&](QAbstractItemDelegate &drawing, const QModelIndex &index) {
                        const qreal scale = view.devicePixelRatioF();
                        // The image is sized in device pixels while the painter works in logical
                        // ones: at a scale of 2, a row 97 wide is drawn into 194 pixels.
                        QImage image(option.rect.size() * scale, QImage::Format_ARGB32_Premultiplied);
                        image.setDevicePixelRatio(scale);
                        // A new QImage holds undefined pixels. Unfilled, two equal drawings could
                        // differ wherever a delegate paints nothing.
                        image.fill(Qt::white);
                        QPainter painter(&image);
                        drawing.paint(&painter, option, index);
                        painter.end();
                        return image;
                    };
                    const QImage qt = render(qtDelegate, plain.index(0));
                    const QString where = QStringLiteral("%1, width %2%3")
                                              .arg(font.toString())
                                              .arg(width)
                                              .arg(selected ? ", selected" : "");
                    // The text Qt is expected to show: the first line cut to the row less both
                    // margins. With margins of 3 a row 12 wide leaves 6, and elidedText() gives an
                    // empty string when not even the ellipsis fits.
                    const QString cut = QFontMetrics(font).elidedText(RowText::firstLine(line), Qt::ElideRight,
                                                                      width - 2 * textMargin(view));
                    // Where Qt leaves a row too narrow for the ellipsis
                    // empty, it still shows that text is there.
                    if (cut.isEmpty() && !line.isEmpty()) {
                        // Here the two delegates differ on purpose, so only the text is checked
                        // and the pixels are left out. An empty line does not come this way: its
                        // cut is rightly empty, and its row is compared like the others.
                        QCOMPARE(delegate.drawnText(option, ours.index(0)), QString(QChar(0x2026)));
                        continue;
                    }
                    QCOMPARE(delegate.drawnText(option, ours.index(0)), cut);
                    QVERIFY2(render(delegate, ours.index(0)) == qt, qPrintable(where));
                    // Drawn again, from the row kept, still the same.
                    QVERIFY2(render(delegate, ours.index(0)) == qt, qPrintable(where));
                }
            }
        }
    }

    // A line that a row cannot show whole ends with the ellipsis, however
    // many of its characters take no room.
    void zeroWidthCharactersDoNotHideTheEllipsis()
    {
        QListView view;
        // 1606 characters, 600 of them without width near the start. A cut by number of characters
        // could end inside that run, where the little that is left fits the row and would need no
        // ellipsis.
        QStringListModel model({QStringLiteral("a") + QString(600, QChar(0x200B)) + QStringLiteral(": bcd")
                                + QStringLiteral(" efgh").repeated(200)});
        for (const int width : {40, 97, 180, 400}) {
            ResultLineDelegate delegate;
            QStyleOptionViewItem option;
            option.initFrom(view.viewport());
            option.font = Fonts::controlFont();
            option.widget = &view;
            option.rect = QRect(0, 0, width, 20);
            const QString drawn = delegate.drawnText(option, model.index(0));
            QVERIFY2(drawn.endsWith(QChar(0x2026)), qPrintable(QStringLiteral("width %1").arg(width)));
        }
    }

    // The whole list looks exactly as a QListView of the lines' first lines
    // drawn by Qt's own delegate, in every state a row can be in.
    void listLooksAsQtDrawsIt_data()
    {
        // The test compares these names as strings, and a name that matches no branch changes
        // nothing, as "plain" does. A new state therefore needs its branch below under exactly the
        // same name.
        QTest::addColumn<QString>("state");
        for (const char *state :
             {"plain", "selected", "current with focus", "under the mouse", "disabled", "inactive window",
              "alternate rows", "dark palette", "scrolled", "style that marks every row"})
            QTest::newRow(state) << QString::fromLatin1(state);
    }

    void listLooksAsQtDrawsIt()
    {
        QFETCH(QString, state);
        RecordStore store;
        const QList<std::pair<QString, QString>> records{
            {QStringLiteral("bank"), QStringLiteral("account 12 34, branch (north)")},
            {QStringLiteral("AVATAR"), QStringLiteral("To WAVE, Yo! LT Fa P. Te Vo")},
            {QStringLiteral("wide"), kLongData},
            {QStringLiteral("e\u0301t\u0301"), QStringLiteral("cafe\u0301 na\u0308ive")},
            {QStringLiteral("notes"), kMultiLineData},
            {QStringLiteral("office"), QStringLiteral("fluffy waffle, ffi ffl")},
            {QStringLiteral("Müller"), QStringLiteral("Straße 5, Åre, Ørsted, çà, ñ, ÉÈ")},
            {QStringLiteral("Ελλάδα"), QStringLiteral("Ἀθῆναι, Москва")},
            {QStringLiteral("a") + QString(600, QChar(0x200B)), QStringLiteral("bcd").repeated(100)},
            {QStringLiteral("שלום"), QStringLiteral("مرحبا بالعالم")},
        };
        QList<qint16> numbers;
        QStringList firstLines;
        // Four rounds of the ten records give 40 rows, more than the lists can show, so there is
        // something to scroll.
        for (int i = 0; i < 4; ++i) {
            for (const auto &[handle, data] : records) {
                store.AppendRecord(handle + QString::number(i), data);
                // Records are numbered from 1: after the first append the count is 1, which is
                // that record's number.
                numbers.append(qint16(store.RecordCount()));
                firstLines << RowText::firstLine(handle + QString::number(i) + QStringLiteral(": ") + data);
            }
        }
        ResultListModel model;
        model.setLines(store.texts(), numbers);
        QStringListModel plainModel(firstLines);

        // Qt's delegate, its rows one text line high and no wider than the
        // list, as the result list has them.
        class QtRows : public QStyledItemDelegate
        {
        public:
            using QStyledItemDelegate::QStyledItemDelegate;
            QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
            {
                // With the same row height, row n lies at the same place in both lists, so a
                // differing pixel comes from the drawing and not from the layout.
                return ResultLineDelegate().sizeHint(option, index);
            }
        };
        // Side by side in one window, so that both are drawn as in the
        // same window.
        QWidget window;
        window.resize(850, 300);
        ResultListView view(&window);
        QListView plain(&window);
        QLineEdit box(&window);  // holds the focus, unless a list is to have it
        box.setGeometry(0, 270, 200, 24);
        view.setModel(&model);
        // setItemDelegate() does not take ownership, so the view is made the parent to delete it.
        view.setItemDelegate(new ResultLineDelegate(&view));
        plain.setModel(&plainModel);
        plain.setItemDelegate(new QtRows(&plain));
        // Both lists are 420 by 260, since the width decides where a line is cut. With the gap of
        // 10 they fill the window's 850.
        view.setGeometry(0, 0, 420, 260);
        plain.setGeometry(430, 0, 420, 260);
        const QList<QListView *> lists{&view, &plain};
        for (QListView *list : lists) {
            list->setFont(Fonts::controlFont());
            list->setUniformItemSizes(true);
        }
        QWidget other;  // takes the activation away
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box.setFocus();
        QTest::qWait(20);  // QListView lays out on a timer

        for (QListView *list : lists) {
            QAbstractItemModel *rows = list->model();
            const QRect third = list->visualRect(rows->index(2, 0));
            QItemSelectionModel *selection = list->selectionModel();
            if (state == QLatin1String("selected")) {
                // Set through the selection model, which is not bound by the view's selection
                // mode, so two rows can be selected at once: row 2, cut for its width, and row 4,
                // with the marker.
                selection->select(rows->index(2, 0), QItemSelectionModel::Select);
                selection->select(rows->index(4, 0), QItemSelectionModel::Select);
            } else if (state == QLatin1String("current with focus")) {
                // NoUpdate makes row 3 current without selecting it, and row 1 is selected without
                // being current, so each look appears by itself. The focus follows in grab().
                selection->setCurrentIndex(rows->index(3, 0), QItemSelectionModel::NoUpdate);
                selection->select(rows->index(1, 0), QItemSelectionModel::Select);
            } else if (state == QLatin1String("under the mouse")) {
                // Sent by hand instead of moving the real mouse, which could be over only one of
                // the two lists.
                QHoverEvent hover(QEvent::HoverMove, third.center(),
                                  list->viewport()->mapToGlobal(third.center()), QPointF(-1, -1));
                QCoreApplication::sendEvent(list->viewport(), &hover);
            } else if (state == QLatin1String("disabled")) {
                list->setEnabled(false);
            } else if (state == QLatin1String("inactive window")) {
                selection->select(rows->index(2, 0), QItemSelectionModel::Select);
            } else if (state == QLatin1String("alternate rows")) {
                list->setAlternatingRowColors(true);
            } else if (state == QLatin1String("dark palette")) {
                // Starts from the application's palette, so the roles not named here keep their
                // usual colours.
                QPalette dark;
                dark.setColor(QPalette::Base, QColor(30, 30, 34));
                dark.setColor(QPalette::AlternateBase, QColor(44, 44, 50));
                dark.setColor(QPalette::Text, QColor(225, 225, 220));
                dark.setColor(QPalette::Window, QColor(40, 40, 44));
                dark.setColor(QPalette::WindowText, QColor(225, 225, 220));
                dark.setColor(QPalette::Highlight, QColor(60, 110, 190));
                dark.setColor(QPalette::HighlightedText, Qt::white);
                list->setPalette(dark);
                selection->select(rows->index(5, 0), QItemSelectionModel::Select);
            } else if (state == QLatin1String("style that marks every row")) {
                // A stripe at the left of every row, drawn under its text.
                class MarkingStyle : public QProxyStyle
                {
                public:
                    // A delegate that draws a row without asking the style for its panel would
                    // lose the stripe, and this state would show it.
                    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                       const QWidget *widget) const override
                    {
                        if (element == PE_PanelItemViewItem)
                            painter->fillRect(option->rect.adjusted(0, 0, -option->rect.width() + 6, 0), Qt::red);
                        // Called after the stripe is filled, so that what the style itself draws
                        // for the row goes over it.
                        QProxyStyle::drawPrimitive(element, option, painter, widget);
                    }
                };
                auto *style = new MarkingStyle;
                // setStyle() does not take ownership either. Each list gets a style of its own and
                // deletes it as its child.
                style->setParent(list);
                list->setStyle(style);
            } else if (state == QLatin1String("scrolled")) {
                // Where the bar counts rows, 7 puts row 7 at the top, and the selected row 9 is
                // the third one in sight.
                list->verticalScrollBar()->setValue(7);
                selection->select(rows->index(9, 0), QItemSelectionModel::Select);
            }
        }
        // Done once, after both lists have their selection, so that both are drawn with the
        // colours of an inactive window.
        if (state == QLatin1String("inactive window")) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        QTest::qWait(20);
        // If one scroll bar took more room than the other, the lines would be cut at different
        // places and the images could not match.
        QCOMPARE(view.viewport()->size(), plain.viewport()->size());
        // Each drawn with the focus, where the state asks for it.
        const auto grab = [&state](QListView &list) {
            if (state == QLatin1String("current with focus")) {
                // Only one widget of a window has the focus, so each list takes it just before its
                // own drawing and not while the states are set.
                list.setFocus();
                if (!list.hasFocus())
                    qWarning("the list did not take the focus");
            }
            // grab() draws the viewport at the moment of the call, so there is no repaint to wait
            // for.
            return list.viewport()->grab().toImage();
        };
        const QImage ourImage = grab(view);
        const QImage plainImage = grab(plain);
        QCOMPARE(ourImage.size(), plainImage.size());
        if (ourImage != plainImage) {
            // Looks from the top for the first pixel that differs, to name its place and row in
            // the message; the row is -1 below the last one.
            for (int y = 0; y < ourImage.height(); ++y) {
                for (int x = 0; x < ourImage.width(); ++x) {
                    if (ourImage.pixel(x, y) != plainImage.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("first different pixel at %1,%2 (row %3)")
                                             .arg(x)
                                             .arg(y)
                                             .arg(view.indexAt(QPoint(x, y)).row())));
                }
            }
        }
        // Drawn a second time, from the rows kept, still the same.
        QCOMPARE(grab(view), ourImage);
    }

    void drawnTextFitsTheRow()
    {
        const QFontMetrics metrics(QGuiApplication::font());
        const QString line = QStringLiteral("h: ") + kLongData;
        // Width 1 is narrower than the ellipsis itself, which is still shown. That is why the
        // limit below is the larger of the two: the ellipsis's own width there, and 300 for the
        // widest row.
        for (const int width : {1, 40, 300}) {
            const QString drawn = RowText::drawn(line, metrics, width);
            QVERIFY2(drawn.endsWith(QChar(0x2026)), qPrintable(drawn));
            QVERIFY(drawn.size() < line.size());
            QVERIFY(metrics.horizontalAdvance(drawn) <= qMax(width, metrics.horizontalAdvance(QChar(0x2026))));
        }
        // Wide enough: unchanged, or the first line with its marker.
        QCOMPARE(RowText::drawn(QStringLiteral("h: x"), metrics, 2000), QStringLiteral("h: x"));
        // With 2000 to spare nothing is cut for width, so the ellipsis here can only come from the
        // line break.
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
        // The model gives the line uncut, breaks included. Shortening is left to the delegate, so
        // the tooltip can still have the whole text.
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
        // Strictly less, because the row also leaves a margin at each side of the text.
        QVERIFY(QFontMetrics(f.List1->font()).horizontalAdvance(wide) < f.List1->viewport()->width());
    }

    void toolTipIsTheWholeLine()
    {
        MainForm &f = open();
        const QString multi = toolTipOfRow(f.List1, 0);
        // Looks for the line within the tip and does not ask for equality, since the tip may have
        // markup around it.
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
        // No keys are pressed in this test. The field is set by hand and the text put in directly,
        // so the window has to be exposed but not active.
        m_form->SearchTyping = -1;
        m_form->Text1->setText(QStringLiteral("b"));
        QCOMPARE(m_form->resultLines()->lineCount(), 1);
        const QString tip = toolTipOfRow(m_form->List1, 0);
        // The tip is escaped, so "<b>" must arrive as "&lt;b&gt;" and "&" as "&amp;", while the
        // line break stays a plain line feed.
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;tag&lt;/b&gt;: a &amp; b\n&lt;i&gt;c&lt;/i&gt;")),
                 qPrintable(tip));
    }

    void selectingCopiesTheWholeData()
    {
        MainForm &f = open();
        // The two rows that show less than their data: row 0 for its line breaks, row 2 for its
        // width.
        for (const int row : {0, 2}) {
            // Overwritten before each click, so that a text copied earlier cannot pass for this
            // row's.
            QGuiApplication::clipboard()->setText(QStringLiteral("(untouched)"));
            // A click on a row that is already selected would not change the selection, so each
            // click starts with none.
            f.List1->selectionModel()->clearSelection();
            const QRect r = f.List1->visualRect(f.resultLines()->index(row));
            QTest::mouseClick(f.List1->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            // Only the data is copied: the text has no "notes: " or "wide: " in front.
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
        // The QPointer turns null when the form is deleted, which the last check of this test
        // waits for.
        QPointer<EditForm> edit = new EditForm(*m_store, &mainWindow);
        QCOMPARE(drawnText(edit->List1, 0), QStringLiteral("notes: first line \u2026"));
        QVERIFY(drawnText(edit->List1, 1).endsWith(QChar(0x2026)));
        QVERIFY(toolTipOfRow(edit->List1, 0).contains(QStringLiteral("notes: ") + kMultiLineData));
        // Taking the record into the boxes takes it whole.
        edit->Option2->setChecked(true);
        const QRect r = edit->List1->visualRect(edit->List1->model()->index(0, 0));
        QTest::mouseClick(edit->List1->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        // Row 0 holds record 1, as records are counted from 1 and rows from 0.
        QCOMPARE(edit->SelectedRecord(), qint16(1));
        QCOMPARE(edit->Text1->text(), QStringLiteral("notes"));
        QCOMPARE(edit->Text2->text(), kMultiLineData);
        edit->close();
        // The form is deleted once it is closed, but perhaps only when the event loop runs again,
        // so the check is repeated until it holds or the time is up.
        QTRY_VERIFY(edit.isNull());
    }
};

// Makes the QApplication that widgets need and runs the private slots in the order they are
// declared. A slot whose name ends in _data fills the table for the slot of the same name without
// it.
QTEST_MAIN(TestResultRows)
#include "tst_resultrows.moc"
