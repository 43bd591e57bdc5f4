#pragma once

#include "store/RecordSearch.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QModelIndex;
class QRadioButton;
class EditForm;
class RecordStore;
class ResultListModel;

// The search window: search box, search-mode options, result list and the
// "No matches found!" notice under the menu bar. Creating it runs its load
// handler; closing it runs its unload handler.
class MainForm : public QMainWindow
{
    Q_OBJECT

public:
    // Whether the window readies what the first key needs once it has
    // been drawn; a window without shows what that changes.
    enum class WarmUp { AfterFirstPaint, None };

    explicit MainForm(RecordStore &store, QWidget *parent = nullptr, WarmUp warmUp = WarmUp::AfterFirstPaint);
    ~MainForm() override;

    RecordStore &store() const { return m_store; }

    // Controls, named as the window's design names them.
    QGroupBox *Frame1 = nullptr;
    QRadioButton *Option1 = nullptr;  // "Handle"
    QRadioButton *Option2 = nullptr;  // "Data"
    QRadioButton *Option3 = nullptr;  // "Both"
    QLabel *Label1 = nullptr;  // "Search for"
    QLineEdit *Text1 = nullptr;  // the search box
    QListView *List1 = nullptr;  // the result list
    QLineEdit *lblNomatchesFound = nullptr;

    QMenu *mnuFiles = nullptr;
    QAction *mnuUninstallBrevlo = nullptr;
    QAction *mnuDummyF1 = nullptr;
    QAction *mnuExit = nullptr;
    QAction *mnuEditData = nullptr;
    QAction *mnuPrint = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuInstructions = nullptr;
    QAction *mnuDummyH1 = nullptr;
    QAction *mnuAbout = nullptr;

    // The tooltip shown for a moment at a line whose data has just been put
    // on the clipboard.
    static inline const QString CopiedTipText = QStringLiteral("Copied to the clipboard");
    static constexpr int CopiedTipMilliseconds = 1500;
    // What the empty search box says.
    static inline const QString SearchPlaceholder = QStringLiteral("Type to search; \"Edit Data\" adds records");

    // -1 while the user works in the search box, 0 otherwise: whether a
    // change of the search text runs a search.
    qint16 SearchTyping = 0;

    // Refills the result list from the search box and the selected option.
    void SearchRecords();
    // The result list's lines, for those who print or read them.
    ResultListModel *resultLines() const { return m_results; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void placeFixedControls();
    void growCaptions();
    void setUpKeys();
    static bool isCopyKey(const QKeyEvent *key);
    void createMenus();
    void giveMinimumSize();
    void placeAtDesignedGeometry();
    void connectCommands();

    void mnuPrint_Click();
    void mnuUninstallBrevlo_Click();
    void mnuExit_Click();

    void Form_Load();
    void Form_Unload();
    void Form_Resize();
    void followDesktopChange();

    void setUpSearch();
    void Text1_GotFocus();
    void Text1_KeyDown();
    void Text1_LostFocus();
    void Text1_Change();
    void Option_Click();
    void List1_Click();
    void showCopiedTip(const QModelIndex &line);
    RecordSearch::Field selectedField() const;
    void showNoticeIfNoMatches();
    void warmUpForNextKey();
    void readyInputMethod();

    RecordStore &m_store;
    RecordSearch m_search{m_store};
    ResultListModel *m_results = nullptr;
    // The last search's text, option, store and records: a text typed on
    // from it is looked for among those records alone.
    struct LastSearch
    {
        QString text;
        RecordSearch::Field field = RecordSearch::Field::Handle;
        quint64 generation = 0;
        QList<qint16> records;
    } m_lastSearch;
    bool m_fillingList = false;
    // Copies of a line's data begun so far: one that another overtook while
    // it yielded knows it by this count.
    quint64 m_copiesBegun = 0;
    bool m_warmUp = true;
    bool m_warmUpAfterPaint = true;
    bool m_inputMethodReady = false;
    QPointer<EditForm> m_editForm;
    bool m_openingEditForm = false;
    // A change of style or font is being followed (laid out once the
    // events it set off have run).
    bool m_followingDesktop = false;
    bool m_shownOnce = false;
    // The window's size when it last changed, and the client area's height
    // that it gave.
    QSize m_laidOutSize;
    int m_laidOutClientHeight = 0;
};
