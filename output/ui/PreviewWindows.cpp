#include "output/ui/PreviewWindows.h"

#include "output/ReportedEvent.h"
#include "output/frmPrint.h"
#include "output/frmTitleSettings.h"
#include "platform/flexgrid/FlexGridView.h"
#include "platform/printer/PreviewWidget.h"
#include "platform/printer/PrintOutput.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace ui {

namespace {

// The zoom list: the two fits, then percentages.
struct ZoomChoice {
    const char* text;
    printer::PreviewWidget::ZoomMode mode;
    int percent;
};
constexpr ZoomChoice kZooms[] = {
    {"Fit Page", printer::PreviewWidget::ZoomMode::FitPage, 0},
    {"Fit Width", printer::PreviewWidget::ZoomMode::FitWidth, 0},
    {"50%", printer::PreviewWidget::ZoomMode::Percent, 50},
    {"75%", printer::PreviewWidget::ZoomMode::Percent, 75},
    {"100%", printer::PreviewWidget::ZoomMode::Percent, 100},
    {"150%", printer::PreviewWidget::ZoomMode::Percent, 150},
    {"200%", printer::PreviewWidget::ZoomMode::Percent, 200},
};

int MouseButtonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// A menu entry with its shortcut shown but not bound: the keys are the model's.
QString MenuText(const QString& caption, const QString& shortcut) {
    return shortcut.isEmpty() ? caption : caption + QLatin1Char('\t') + shortcut;
}

} // namespace

// ---------------------------------------------------------------- Print preview

PrintPreviewWindow::PrintPreviewWindow(frmPrint& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setSizeGripEnabled(true);
    m_bar = new QToolBar(this);
    m_bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto addAction = [this](const QString& name, const QString& text, QStyle::StandardPixmap icon,
                                  auto slot) {
        QAction* action = m_bar->addAction(style()->standardIcon(icon), text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    addAction(QStringLiteral("first"), QStringLiteral("First"), QStyle::SP_MediaSkipBackward,
              [this] { RunEvent([this] { m_model.ShowPage(1); }); });
    addAction(QStringLiteral("previous"), QStringLiteral("Previous"), QStyle::SP_MediaSeekBackward,
              [this] { RunEvent([this] { m_model.ShowPage(m_model.ShownPage() - 1); }); });
    m_page = new QSpinBox(this);
    m_page->setKeyboardTracking(false);
    m_page->setMinimum(1);
    m_bar->addWidget(m_page);
    m_pageCount = new QLabel(this);
    m_bar->addWidget(m_pageCount);
    addAction(QStringLiteral("next"), QStringLiteral("Next"), QStyle::SP_MediaSeekForward,
              [this] { RunEvent([this] { m_model.ShowPage(m_model.ShownPage() + 1); }); });
    addAction(QStringLiteral("last"), QStringLiteral("Last"), QStyle::SP_MediaSkipForward,
              [this] { RunEvent([this] { m_model.ShowPage(m_model.VP.PageCount()); }); });
    m_bar->addSeparator();
    m_zoom = new QComboBox(this);
    for (const ZoomChoice& zoom : kZooms)
        m_zoom->addItem(QString::fromLatin1(zoom.text));
    m_zoom->setCurrentIndex(1);
    m_bar->addWidget(m_zoom);
    m_bar->addSeparator();
    addAction(QStringLiteral("print"), QStringLiteral("Print..."), QStyle::SP_DialogOkButton,
              [this] { printDocument(); });
    addAction(QStringLiteral("pdf"), QStringLiteral("Save as PDF..."), QStyle::SP_DialogSaveButton,
              [this] { savePdf(); });

    m_preview = new printer::PreviewWidget(this);
    m_preview->SetDocument(&m_model.VP);
    m_preview->SetHighlightPen(m_model.VP.Pen());
    m_preview->SetZoomMode(printer::PreviewWidget::ZoomMode::FitWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_preview, 1);
    resize(900, 700);

    connect(m_page, &QSpinBox::valueChanged, this, [this](int page) {
        if (page != m_model.ShownPage()) RunEvent([&] { m_model.ShowPage(page); });
    });
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        const ZoomChoice& zoom = kZooms[index];
        if (zoom.mode == printer::PreviewWidget::ZoomMode::Percent)
            m_preview->SetZoomPercent(zoom.percent);
        else
            m_preview->SetZoomMode(zoom.mode);
    });
    connect(m_preview, &printer::PreviewWidget::currentPageChanged, this, [this](int page) {
        m_model.SetShownPage(page);
        if (m_page->value() != page) m_page->setValue(page);
    });
    connect(m_preview, &printer::PreviewWidget::keyPressed, this,
            [this](int key, Qt::KeyboardModifiers modifiers) {
                const int code = flexgrid::VbKeyCode(key);
                if (code != 0) RunEvent([&] { m_model.VP_KeyDown(code, flexgrid::VbShiftMask(modifiers)); });
            });
    connect(m_preview, &printer::PreviewWidget::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint&) {
                RunEvent([&] {
                    m_model.VP_MouseUp(MouseButtonCode(button), flexgrid::VbShiftMask(modifiers), 0, 0);
                });
            });

    connect(&m_model, &frmPrint::documentChanged, this, [this] { documentChanged(); });
    connect(&m_model, &frmPrint::pageRequested, this, [this](int page) { m_preview->ShowPage(page); });
    connect(&m_model, &frmPrint::boxRequested, this,
            [this](int page, printer::RectTwips box) { m_preview->EnsureVisible(page, box); });
    connect(&m_model, &frmPrint::overlaysChanged, this, [this] { overlaysChanged(); });
    connect(&m_model, &frmPrint::popupRequested, this, [this] { showPopup(); });
    connect(&m_model, &Dialog::changed, this, [this] { place(); });
    pageCountChanged();
    overlaysChanged();
    m_model.SetShownPage(m_preview->CurrentPage());
}

QAction* PrintPreviewWindow::action(const QString& name) const {
    for (QAction* a : m_bar->actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

void PrintPreviewWindow::setPlacement(Placement placement) {
    m_placement = std::move(placement);
}

void PrintPreviewWindow::place() {
    setWindowTitle(m_model.Caption);
    if (!m_placement || m_placing) return;
    const QRect target = m_placement(QRect(m_model.Left, m_model.Top, m_model.Width, m_model.Height));
    if (!target.isValid() || target == geometry()) return;
    m_placing = true;
    setGeometry(target);
    m_placing = false;
}

void PrintPreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunEvent([this] { m_model.Form_Resize(); });
    m_preview->setFocus();
}

// Every change of size puts the window back onto the report window's place.
void PrintPreviewWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!m_placing && isVisible()) RunEvent([this] { m_model.Form_Resize(); });
}

void PrintPreviewWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunEvent([this] { m_model.CloseBox(); });
}

// Keys the toolbar's controls leave alone are the preview's keys (Esc too).
void PrintPreviewWindow::keyPressEvent(QKeyEvent* event) {
    const int code = flexgrid::VbKeyCode(event->key());
    if (code != 0) RunEvent([&] { m_model.VP_KeyDown(code, flexgrid::VbShiftMask(event->modifiers())); });
    event->accept();
}

void PrintPreviewWindow::reject() {
    RunEvent([this] { m_model.CloseBox(); });
}

void PrintPreviewWindow::documentChanged() {
    m_preview->SetHighlightPen(m_model.VP.Pen());
    m_preview->DocumentChanged();
    pageCountChanged();
    overlaysChanged();
}

void PrintPreviewWindow::pageCountChanged() {
    const int pages = m_model.VP.PageCount();
    m_page->setMaximum(std::max(1, pages));
    m_page->setEnabled(pages > 0);
    m_pageCount->setText(QStringLiteral(" of %1 ").arg(pages));
}

void PrintPreviewWindow::overlaysChanged() {
    for (int page : m_framed)
        m_preview->ClearHighlight(page);
    m_framed.clear();
    for (const auto& [page, box] : m_model.Overlays()) {
        m_preview->SetHighlight(page, box);
        m_framed.insert(page);
    }
}

void PrintPreviewWindow::showPopup() {
    delete m_menu;
    m_menu = new QMenu(this);
    const auto add = [this](const frmPrint::MenuItem& item, auto handler) {
        if (!item.Visible) return;
        if (item.Caption == QLatin1String("-")) {
            m_menu->addSeparator();
            return;
        }
        QAction* action = m_menu->addAction(MenuText(item.Caption, item.Shortcut));
        connect(action, &QAction::triggered, this, [handler] { RunEvent(handler); });
    };
    add(m_model.mnuFind, [this] { m_model.mnuFind_Click(); });
    add(m_model.mnuFindNext, [this] { m_model.mnuFindNext_Click(); });
    add(m_model.mnuSep1, [] {});
    add(m_model.mnuTitle, [this] { m_model.mnuTitle_Click(); });
    if (popupShown) {
        popupShown(m_menu);
        return;
    }
    m_menu->popup(QCursor::pos());
}

void PrintPreviewWindow::savePdf() {
    RunReported([this] {
        QString path;
        if (pdfFileChooser) {
            path = pdfFileChooser();
        } else {
            QFileDialog dialog(this, QStringLiteral("Save as PDF"), QString(),
                               QStringLiteral("PDF Files (*.pdf)"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(QStringLiteral("pdf"));
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                path = dialog.selectedFiles().first();
        }
        if (!path.isEmpty()) printer::WritePdf(m_model.VP, path);
    });
}

void PrintPreviewWindow::printDocument() {
    RunReported([this] { printer::PrintWithDialog(m_model.VP, this); });
}

// ---------------------------------------------------------------- Title settings

TitleSettingsDialog::TitleSettingsDialog(frmTitleSettings& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setWindowTitle(model.Caption);
    const auto group = [this](const QString& caption, QLineEdit*& text, QLineEdit*& font,
                              QPushButton*& button, QComboBox*& alignment) {
        auto* box = new QGroupBox(caption, this);
        auto* grid = new QGridLayout(box);
        text = new QLineEdit(box);
        font = new QLineEdit(box);
        font->setReadOnly(true);
        button = new QPushButton(QStringLiteral("..."), box);
        button->setAutoDefault(false);
        alignment = new QComboBox(box);
        for (const QString& item : kTitleAlignments)
            alignment->addItem(item);
        const auto label = [box](const QString& t, QWidget* buddy) {
            auto* l = new QLabel(t, box);
            l->setBuddy(buddy);
            return l;
        };
        grid->addWidget(label(QStringLiteral("&Text"), text), 0, 0);
        grid->addWidget(text, 0, 1, 1, 2);
        grid->addWidget(label(QStringLiteral("&Font"), font), 1, 0);
        grid->addWidget(font, 1, 1);
        grid->addWidget(button, 1, 2);
        grid->addWidget(label(QStringLiteral("&Alignment"), alignment), 2, 0);
        grid->addWidget(alignment, 2, 1, 1, 2);
        return box;
    };
    QGroupBox* main = group(QStringLiteral("Main Title"), m_text1, m_font1, m_fontButton1, m_align1);
    QGroupBox* sub = group(QStringLiteral("Sub Title"), m_text2, m_font2, m_fontButton2, m_align2);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(main);
    layout->addWidget(sub);
    layout->addLayout(buttons);
    resize(460, 300);

    connect(m_text1, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.txtTitle1 = t; });
    connect(m_text2, &QLineEdit::textEdited, this, [this](const QString& t) { m_model.txtTitle2 = t; });
    connect(m_align1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_refreshing) m_model.cmbTitle1Alignment = i;
    });
    connect(m_align2, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_refreshing) m_model.cmbTitle2Alignment = i;
    });
    connect(m_fontButton1, &QPushButton::clicked, this,
            [this] { RunEvent([this] { m_model.cmdTitle1Font_Click(); }); });
    connect(m_fontButton2, &QPushButton::clicked, this,
            [this] { RunEvent([this] { m_model.cmdTitle2Font_Click(); }); });
    connect(m_ok, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.cmdOk_Click(); }); });
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { RunEvent([this] { m_model.cmdCancel_Click(); }); });
    connect(&m_model, &Dialog::changed, this, [this] { refresh(); });
    refresh();
}

void TitleSettingsDialog::refresh() {
    m_refreshing = true;
    const auto show = [](QLineEdit* box, const QString& text) {
        if (box->text() != text) box->setText(text);
    };
    show(m_text1, m_model.txtTitle1);
    show(m_text2, m_model.txtTitle2);
    show(m_font1, m_model.txtTitle1Font);
    show(m_font2, m_model.txtTitle2Font);
    m_align1->setCurrentIndex(m_model.cmbTitle1Alignment);
    m_align2->setCurrentIndex(m_model.cmbTitle2Alignment);
    m_refreshing = false;
}

void TitleSettingsDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunEvent([this] { m_model.CloseBox(); });
}

void TitleSettingsDialog::reject() {
    RunEvent([this] { m_model.cmdCancel_Click(); });
}

} // namespace ui
