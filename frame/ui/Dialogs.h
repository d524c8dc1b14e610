#pragma once
// The Qt windows of the frame's dialogs. Each shows its model and forwards the
// user's actions to the model's events; the model closes it.

#include <QDialog>
#include <QRect>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class QTreeWidget;
class QFileSystemModel;
class frmSaveAs;
class frmChangeLayout;
class frmBrowseDlg;
class frmAbout;

namespace ui {

// Registers the four dialogs below, the report output's windows and the
// designer's with the window host.
void RegisterFrameDialogs();

// The screen rectangle (pixels) of a place in the main window's client area
// given in twips, as the report window's Left, Top, Width and Height are; an
// empty one without a visible main window.
QRect ReportAreaRect(const QRect& twips);

class SaveAsDialog : public QDialog {
    Q_OBJECT
public:
    SaveAsDialog(frmSaveAs& model, QWidget* parent);
    QTreeWidget* list() const { return m_list; }
    QLineEdit* nameBox() const { return m_name; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QRadioButton* detailsOption() const { return m_details; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void refresh();
    frmSaveAs& m_model;
    QTreeWidget* m_list;
    QLineEdit* m_name;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QRadioButton* m_details;
    QRadioButton* m_listOption;
    bool m_refreshing = false;
};

class ChangeLayoutDialog : public QDialog {
    Q_OBJECT
public:
    ChangeLayoutDialog(frmChangeLayout& model, QWidget* parent);
    QTreeWidget* list() const { return m_list; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void refresh();
    frmChangeLayout& m_model;
    QTreeWidget* m_list;
    QPushButton* m_ok;
    QPushButton* m_apply;
    QPushButton* m_cancel;
    bool m_refreshing = false;
};

class BrowseDialog : public QDialog {
    Q_OBJECT
public:
    BrowseDialog(frmBrowseDlg& model, QWidget* parent);
    QTreeView* tree() const { return m_tree; }
    QLineEdit* folderBox() const { return m_folder; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void refresh();
    void focusChanged(QWidget* from, QWidget* to);
    frmBrowseDlg& m_model;
    QLabel* m_prompt;
    QTreeView* m_tree;
    QFileSystemModel* m_folders;
    QLineEdit* m_folder;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(frmAbout& model, QWidget* parent);
    QPushButton* okButton() const { return m_ok; }
    QPushButton* sysInfoButton() const { return m_sysInfo; }
    QLabel* versionLabel() const { return m_version; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmAbout& m_model;
    QLabel* m_url;
    QLabel* m_version;
    QPushButton* m_ok;
    QPushButton* m_sysInfo;
};

} // namespace ui
