#pragma once
// The Qt windows of the report output: the print preview and the title
// settings dialog, each showing its model and forwarding the user's actions
// to the model's events, and the font dialog of the title records.

#include "report/WindowHost.h"

#include <QDialog>
#include <QRect>
#include <functional>
#include <set>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolBar;
class frmPrint;
class frmTitleSettings;
namespace printer {
class PreviewWidget;
}

namespace ui {

// The font dialog: face, size, styles and, with effects (flag 256), underline,
// strikethrough and a colour. False when the user cancelled.
bool ChooseFont(FontDialogRequest& font, QWidget* parent);

class PrintPreviewWindow : public QDialog {
    Q_OBJECT
public:
    // Where the window goes: the screen rectangle (pixels) of a place given in
    // the report window's twips. Without one the window keeps its own place.
    using Placement = std::function<QRect(const QRect& twips)>;

    PrintPreviewWindow(frmPrint& model, QWidget* parent);
    void setPlacement(Placement placement);

    printer::PreviewWidget* preview() const { return m_preview; }
    QToolBar* bar() const { return m_bar; }
    QAction* action(const QString& name) const; // first, previous, next, last, print, pdf
    QComboBox* zoomBox() const { return m_zoom; }
    QSpinBox* pageBox() const { return m_page; }
    // The pop-up menu as it was last shown (nullptr before).
    QMenu* popupMenu() const { return m_menu; }
    // Tests: answers the PDF file dialog ("" cancels) and the pop-up menu.
    std::function<QString()> pdfFileChooser;
    std::function<void(QMenu*)> popupShown;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void place();
    void documentChanged();
    void overlaysChanged();
    void showPopup();
    void pageCountChanged();
    void savePdf();
    void printDocument();

    frmPrint& m_model;
    Placement m_placement;
    bool m_placing = false;
    printer::PreviewWidget* m_preview;
    QToolBar* m_bar;
    QSpinBox* m_page;
    QLabel* m_pageCount;
    QComboBox* m_zoom;
    QMenu* m_menu = nullptr;
    std::set<int> m_framed; // pages the view shows a frame on
};

class TitleSettingsDialog : public QDialog {
    Q_OBJECT
public:
    TitleSettingsDialog(frmTitleSettings& model, QWidget* parent);
    QLineEdit* titleBox(int title) const { return title == 1 ? m_text1 : m_text2; }
    QLineEdit* fontBox(int title) const { return title == 1 ? m_font1 : m_font2; }
    QComboBox* alignmentBox(int title) const { return title == 1 ? m_align1 : m_align2; }
    QPushButton* fontButton(int title) const { return title == 1 ? m_fontButton1 : m_fontButton2; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void refresh();
    frmTitleSettings& m_model;
    QLineEdit *m_text1, *m_text2, *m_font1, *m_font2;
    QComboBox *m_align1, *m_align2;
    QPushButton *m_fontButton1, *m_fontButton2, *m_ok, *m_cancel;
    bool m_refreshing = false;
};

} // namespace ui
