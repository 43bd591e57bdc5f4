#pragma once

#include "ui/edit/EditLayout.h"

#include <QPointer>
#include <QWidget>

class DataBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class ResultListModel;
class RecordStore;

// The window in which records are added, replaced and deleted. Creating it
// loads it: it comes up shown and centred, in Add mode, with both boxes
// empty and the focus in the handle box. Closing it by any route shows the
// main window again and destroys the form, so every opening starts afresh.
class EditForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint16 ModeAdd = 1;
    static constexpr qint16 ModeEdit = 2;
    static constexpr qint16 ModeDelete = 3;

    EditForm(RecordStore &store, QWidget *mainWindow);
    ~EditForm() override;

    // Refills the list from the store, one result line per record in store
    // order, with no line selected.
    void FillEditList();

    qint16 EditMode() const { return m_EditMode; }
    // The record of the selected line; 0 when no line is selected.
    qint16 SelectedRecord() const { return m_SelectedRecord; }
    // Whether the handle box is the field being worked in.
    bool HandleActive() const { return m_HandleActive; }

    // The controls' places and sizes in twips, as the last resize left them.
    const EditLayout::Controls &layout() const { return m_layout; }

    // Controls, named as the window's design names them.
    QGroupBox *Frame1 = nullptr;  // "Operation"
    QRadioButton *Option1 = nullptr;  // "Add"
    QRadioButton *Option2 = nullptr;  // "Edit"
    QRadioButton *Option3 = nullptr;  // "Delete"
    QListView *List1 = nullptr;
    QLabel *Label1 = nullptr;  // "Handle"
    QLineEdit *Text1 = nullptr;  // the handle box
    QLabel *Label2 = nullptr;  // "Data"
    DataBox *Text2 = nullptr;  // the data box
    QPushButton *Command1 = nullptr;  // the action button, default
    QPushButton *Command3 = nullptr;  // "&Help"
    QPushButton *Command2 = nullptr;  // "&Close", cancel

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void applyLayout();
    void growCaptions();
    void giveMinimumHeight();

    void Form_Load();
    void Form_Unload();
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void List1_Click();
    void List1_GotFocus();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Text1_GotFocus();
    void Text1_LostFocus();
    void Text1_Change();
    void Text2_GotFocus();
    void Text2_Change();

    void addRecord();
    void replaceRecord();
    void deleteRecord();
    bool recordIsSelected();
    void setListSelectionNone();
    void drawBeforeSaving();
    void showError(const QString &text);

    RecordStore &m_store;
    QPointer<QWidget> m_mainWindow;
    ResultListModel *m_listModel = nullptr;
    bool m_listChangingFromCode = false;
    bool m_closed = false;
    QMetaObject::Connection m_focusWatch;
    EditLayout::Controls m_layout = EditLayout::designed();

    qint16 m_EditMode = 0;
    qint16 m_SelectedRecord = 0;
    bool m_HandleActive = false;
};
