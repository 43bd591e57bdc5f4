// The instruction file and its sections, and the browser path clean-up,
// without a window.
#include "ui/help/InstructionText.h"
#include "ui/help/WebSite.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using InstructionText::MissingFileLine;

namespace {
// The markers are matched as exact text, so case and blanks count. The five blanks that open kEdit
// belong to it: drop them and the expected sections of the edit rows, and what shippedFile looks
// for, change with it.
const QString kMain = QStringLiteral("What Brevlo Does");
const QString kEdit = QStringLiteral("     This form allows you to add data, edit");
const QString kEditEnd = QStringLiteral("The main screen");
const QChar kNul(u'\0');
}

// Checks the instruction file in two layers. Rows with made-up text or small fixture files pin
// down how a section is cut and how bytes become text; the shippedFile tests then run the same two
// functions on the real Brevlo.txt, so a change to its wording or markers can fail here too. The
// last tests cover the browser path clean-up and the home page caption. Fixture files live in
// m_dir and go away with the test object.
class TestHelpText : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the full path, so a data function can write a fixture and put its path into a row in
    // one expression. A fixture that can't be written ends the whole run through qFatal, as
    // QVERIFY could not leave a function that returns a value.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.path() + u'/' + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

private slots:
    void cutSection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("section");

        // The two markers and the end marker stand in the order main, edit, end, so the main
        // section, cut with no end marker, takes in the edit section as well.
        const QString file = QStringLiteral("Intro\r\n") + kMain + QStringLiteral("\r\nmain\r\n") + kEdit
            + QStringLiteral(" it.\r\nedit\r\n") + kEditEnd + QStringLiteral("\r\nrest");
        QTest::newRow("main section runs to the end")
            << file << kMain << QString() << file.mid(file.indexOf(kMain));
        // The start marker belongs to the section and the end marker does not: the result begins
        // with kEdit and ends with the line break in front of "The main screen".
        QTest::newRow("edit section stops in front of the end marker")
            << file << kEdit << kEditEnd << kEdit + QStringLiteral(" it.\r\nedit\r\n");
        QTest::newRow("no markers: whole") << file << QString() << QString() << file;
        QTest::newRow("start marker missing: whole") << file << QStringLiteral("Nowhere") << QString() << file;
        // A missing end marker still leaves the cut at the start marker in force, so "Intro" is
        // gone. A missing start marker, in the row above, gives the whole text back.
        QTest::newRow("end marker missing: to the end")
            << file << kMain << QStringLiteral("Nowhere") << file.mid(file.indexOf(kMain));
        QTest::newRow("case counts") << QStringLiteral("what brevlo does\r\nx") << kMain << QString()
                                     << QStringLiteral("what brevlo does\r\nx");
        QTest::newRow("first of two start markers")
            << QStringLiteral("a What Brevlo Does b What Brevlo Does c") << kMain << QString()
            << QStringLiteral("What Brevlo Does b What Brevlo Does c");
        QTest::newRow("end marker only in front of the start marker")
            << QStringLiteral("The main screen\r\n") + kEdit + QStringLiteral(" it.\r\nmore") << kEdit << kEditEnd
            << kEdit + QStringLiteral(" it.\r\nmore");
        // The end marker comes twice here. The one in front of the start marker must be passed
        // over, or the cut would have its end before its beginning.
        QTest::newRow("end marker searched behind the start marker only")
            << QStringLiteral("The main screen ") + kEdit + QStringLiteral(" x The main screen y") << kEdit
            << kEditEnd << kEdit + QStringLiteral(" x ");
        QTest::newRow("file begins with the start marker")
            << kMain + QStringLiteral(" and more") << kMain << QString() << kMain + QStringLiteral(" and more");
        // The search for the end marker begins at the start marker's first character, not behind
        // its last. With "ab" and "b" for both, the section is "b", the end marker is found at its
        // position 1, and nothing is left in front of it.
        QTest::newRow("end marker at the first character: empty")
            << QStringLiteral("ab") << QStringLiteral("b") << QStringLiteral("b") << QString();
        // With no start marker the section is the whole text, and an end marker at its first
        // character leaves it empty. An empty result is thus a valid section, not a sign to fall
        // back to the whole text.
        QTest::newRow("end marker alone, at the start: empty")
            << QStringLiteral("The main screen x") << QString() << kEditEnd << QString();
        // The line that stands in for an unreadable file goes through the same cut as real text.
        // It holds neither marker, so it must come out whole for the user to see it.
        QTest::newRow("start marker on its own: 62-character line stays whole")
            << MissingFileLine << kEdit << kEditEnd << MissingFileLine;

        // Positions count from 1 and must fit 16 bits: a marker at 32767
        // counts, one at 32768 does not.
        const QString pad32766(32766, u'.');
        // 32766 dots put the marker's first character at position 32767, index 32766 counted from
        // 0, the last place that counts.
        QTest::newRow("start marker at character 32767")
            << pad32766 + kMain + QStringLiteral("!") << kMain << QString() << kMain + QStringLiteral("!");
        const QString far = pad32766 + u'.' + kMain + QStringLiteral("!");
        QTest::newRow("start marker at character 32768: whole") << far << kMain << QString() << far;
        // kMain has 16 characters, so 32751 dots follow it and the end marker begins at position
        // 32768 of the section. The expected text keeps the "x" in front: an end marker out of
        // range undoes the start cut too, unlike one that is missing.
        const QString farEnd = kMain + QString(32767 - kMain.size(), u'.') + kEditEnd;
        QTest::newRow("end marker at character 32768 of the section: whole")
            << QStringLiteral("x") + farEnd << kMain << kEditEnd << QStringLiteral("x") + farEnd;
        // One dot fewer puts the end marker at 32767 of the section. With the "x" in front that is
        // 32768 of the whole text, so the row also proves that the position is counted from the
        // start marker.
        const QString nearEnd = kMain + QString(32766 - kMain.size(), u'.');
        QTest::newRow("end marker at character 32767 of the section")
            << QStringLiteral("x") + nearEnd + kEditEnd << kMain << kEditEnd << nearEnd;
    }
    void cutSection()
    {
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, section);
        QCOMPARE(InstructionText::cutSection(text, start, end), section);
    }

    void missingLine()
    {
        // unreadableFile tells this line from real text by its length of 62, so a new wording must
        // change both places. The stars and double blanks take 30 of the 62, 15 at either end.
        QCOMPARE(MissingFileLine.size(), 62);
        QVERIFY(MissingFileLine.startsWith(QString(13, u'*') + QStringLiteral("  Unable")));
        QVERIFY(MissingFileLine.endsWith(QStringLiteral("file.  ") + QString(13, u'*')));
    }

    void readInstructionFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        // A reader that turned CR LF into LF would fail here, and the shipped file, which is split
        // at CR LF further down, would come out as one line.
        QTest::newRow("line ends kept")
            << write(QStringLiteral("crlf.txt"), "one\r\ntwo\r\n") << QStringLiteral("one\r\ntwo\r\n");
        QTest::newRow("UTF-8") << write(QStringLiteral("utf8.txt"), "caf\xC3\xA9 \xE2\x82\xAC")
                               << QStringLiteral("café €");
        // A lone E9 or 80 is not valid UTF-8, so the reader has to fall back to the Windows code
        // page. The byte 80 tells that page from Latin-1: it is the euro sign in the first and a
        // control character in the second.
        QTest::newRow("Windows-1252") << write(QStringLiteral("ansi.txt"), "caf\xE9 \x80")
                                      << QStringLiteral("café €");
        // An empty file is a file that was read: it gives empty text, not the missing-file line.
        QTest::newRow("empty file") << write(QStringLiteral("empty.txt"), "") << QString();
        QTest::newRow("missing") << m_dir.path() + QStringLiteral("/none.txt") << MissingFileLine;
        QDir(m_dir.path()).mkdir(QStringLiteral("folder.txt"));
        QTest::newRow("a folder") << m_dir.path() + QStringLiteral("/folder.txt") << MissingFileLine;
    }
    void readInstructionFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QCOMPARE(InstructionText::readInstructionFile(path), text);
    }

    void unreadableFile()
    {
        const QString path = write(QStringLiteral("locked.txt"), "What Brevlo Does");
        QFile::setPermissions(path, {});
        // Root can open a file without permissions, so the test first tries it itself: 16 is the
        // length of "What Brevlo Does", read in full, and 62 that of the missing-file line.
        QCOMPARE(InstructionText::readInstructionFile(path).size(),
                 QFile(path).open(QIODevice::ReadOnly) ? 16 : 62);
        // A user who reads files without read permission still cannot read
        // this one, a regular file that refuses every read.
        const QString refusing = QStringLiteral("/proc/self/clear_refs");
        if (!QFileInfo(refusing).isFile())
            QSKIP("no file here that refuses to be read");
        // Where the file can be opened, the failure shows up only on reading, so the reader must
        // not take a failed read for an empty file.
        QCOMPARE(InstructionText::readInstructionFile(refusing), MissingFileLine);
    }

    // The shipped instructions hold each marker where its caller needs it.
    void shippedFile()
    {
        const QString text = InstructionText::readInstructionFile(QStringLiteral(BREVLO_DATA_DIR "/Brevlo.txt"));
        QVERIFY(text != MissingFileLine);

        // indexOf counts from 0 and cutSection's positions from 1, hence "less than" the limit and
        // not "at most".
        const qsizetype main = text.indexOf(kMain);
        QVERIFY(main >= 0 && main < InstructionText::MaxMarkerPosition);
        const qsizetype edit = text.indexOf(kEdit);
        QVERIFY(edit >= 0 && edit < InstructionText::MaxMarkerPosition);
        QVERIFY(text.mid(edit + kEdit.size()).startsWith(QStringLiteral(" it and delete it.")));
        // Measured from the edit marker, as cutSection measures it. Being greater than the
        // marker's own length also rules out -1, the answer for a marker not found.
        const qsizetype editEnd = text.mid(edit).indexOf(kEditEnd);
        QVERIFY(editEnd > kEdit.size() && editEnd < InstructionText::MaxMarkerPosition);

        // The main section is the file from its marker on; the edit one
        // tells how to add, replace and delete.
        QCOMPARE(InstructionText::cutSection(text, kMain, QString()), text.mid(main));
        const QString editSection = InstructionText::cutSection(text, kEdit, kEditEnd);
        for (const char *word : {"Add", "Replace", "Delete", "Ctrl+Enter", "Close"})
            QVERIFY2(editSection.contains(QLatin1String(word)), word);
        for (const char *word : {"Handle", "Data", "Both", "clipboard", "Print", "list.dat", "Uninstall"})
            QVERIFY2(text.mid(main).contains(QLatin1String(word)), word);
    }

    // What a newcomer needs is in the sections the viewer shows: the first
    // steps and every key on F1, the edit window's keys from its "&Help".
    void shippedFileAnswersANewcomer()
    {
        // If the file could not be read, both cuts would give the missing-file line back whole,
        // and the first word looked for would fail.
        const QString text = InstructionText::readInstructionFile(QStringLiteral(BREVLO_DATA_DIR "/Brevlo.txt"));
        const QString mainSection = InstructionText::cutSection(text, kMain, QString());
        for (const char *words : {"First steps", "Add your first record", "Search.", "Copy.", "Alt+F", "Alt+E",
                                  "Alt+P", "Alt+H", "F1", "Tab", "arrow", "Enter", "Ctrl+Enter", "Esc",
                                  "Esc in the search box: empties it", "back it up", "copy \"list.dat\""})
            QVERIFY2(mainSection.contains(QLatin1String(words)), words);
        const QString editSection = InstructionText::cutSection(text, kEdit, kEditEnd);
        for (const char *words : {"Keys in this window", "Enter:", "Ctrl+Enter:", "Tab", "arrow", "Esc:", "Alt+A",
                                  "click the line again"})
            QVERIFY2(editSection.contains(QLatin1String(words)), words);
    }

    // The viewer's font is proportional: no line may line its words up in
    // columns with runs of blanks, which only a fixed-width font keeps
    // straight. Blanks at a line's start (an indented example) are fine.
    void shippedFileHasNoBlankAlignedColumns()
    {
        const QString text = InstructionText::readInstructionFile(QStringLiteral(BREVLO_DATA_DIR "/Brevlo.txt"));
        // A character that is not blank is needed on both sides of the gap: "Enter:  opens"
        // matches, "   Enter: opens" does not.
        static const QRegularExpression column(QStringLiteral("\\S( {2,}|\\t)\\S"));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(!column.match(lines.at(i)).hasMatch(),
                     qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(lines.at(i))));
        // The pattern lets a tab at the start or end of a line pass, so tabs are ruled out here
        // for the whole text.
        QVERIFY(!text.contains(u'\t'));
    }

    void cleanExecutableBuffer_data()
    {
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<QString>("path");
        // Builds the buffer as the program lookup leaves it: the head, then blanks up to 255.
        // "/usr/bin/firefox" and its NUL make 17 characters, so 238 blanks follow.
        auto filled = [](const QString &head) { return head + QString(255 - head.size(), u' '); };
        QTest::newRow("path, NUL, blanks")
            << filled(QStringLiteral("/usr/bin/firefox") + kNul) << QStringLiteral("/usr/bin/firefox");
        QTest::newRow("blanks inside the path stay")
            << filled(QStringLiteral("/opt/My Browser/run") + kNul) << QStringLiteral("/opt/My Browser/run");
        QTest::newRow("leading blanks") << filled(QStringLiteral("   /bin/b") + kNul) << QStringLiteral("/bin/b");
        QTest::newRow("nothing found") << QString(255, u' ') << QString();
        QTest::newRow("only a NUL") << filled(QString(kNul)) << QString();
        // The path is not cut off at the NUL: the NUL turns into a blank, and what stood behind it
        // stays.
        QTest::newRow("NUL with old text behind it")
            << filled(QStringLiteral("/bin/b") + kNul + QStringLiteral("ld")) << QStringLiteral("/bin/b ld");
        // NULs must become blanks before the ends are trimmed; the other way round, the blanks
        // next to the path would survive.
        QTest::newRow("NULs at both ends")
            << QString(kNul) + QStringLiteral(" /bin/b ") + QString(3, kNul) << QStringLiteral("/bin/b");
        // Only blanks are trimmed, so QString::trimmed, which takes tabs as well, would not do.
        QTest::newRow("tab is not a blank")
            << filled(QStringLiteral("\t/bin/b") + kNul) << QStringLiteral("\t/bin/b");
    }
    void cleanExecutableBuffer()
    {
        QFETCH(QString, buffer);
        QFETCH(QString, path);
        // The "::" is needed because this test slot has the same name and would hide the function
        // under test.
        const QString clean = ::cleanExecutableBuffer(buffer);
        QCOMPARE(clean, path);
        QVERIFY(!clean.contains(kNul));
    }

    void homePage()
    {
        QVERIFY(HomePageAddress.startsWith(QStringLiteral("http://")));
        const QString host = HomePageAddress.mid(7);
        QVERIFY(!host.isEmpty() && !host.contains(u'/'));
        QCOMPARE(homePageCaption(), host);
    }
};

QTEST_MAIN(TestHelpText)
#include "tst_helptext.moc"
