#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The instruction viewer: a fixed window that stays above all others and
// shows one section of the instruction file, read-only. Creating it runs
// its load handler; Ok (also Enter and Esc) unloads it. Modeless: the
// window that opened it stays in use.
class HelpForm : public QDialog
{
    Q_OBJECT

public:
    ~HelpForm() override;

    // The viewer while it is loaded, else nullptr.
    static HelpForm *loaded();
    // The loaded viewer, loading it first when there is none.
    static HelpForm &load();

    QPlainTextEdit *Text1 = nullptr;  // the instruction text
    QPushButton *Command1 = nullptr;  // "&Ok"

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    HelpForm();
    void createControls();
    void Form_Load();
    void Command1_Click();
};

// Opens the viewer on the section of the instruction file that begins with
// StartMarker and ends in front of EndMarker; an empty marker leaves that
// end uncut. A viewer that is already open is reused where it stands.
void ShowInstructions(const QString &StartMarker, const QString &EndMarker);
