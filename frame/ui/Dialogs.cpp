/*
 * Shows the program's modal dialogs as Qt windows over models that hold their state and rules.
 * RegisterFrameDialogs gives the window host a factory for each form name, and each factory ties a
 * new window to its model. User actions go to the model's event methods, mostly through RunEvent,
 * and the model answers with changed(), on which refresh() copies its state back into the widgets.
 * The list dialogs set m_refreshing during that copy, so that the signals it causes are not taken
 * for user input. Closing and Escape also go to the model, which ends the dialog itself.
 */
#include "frame/ui/Dialogs.h"

#include "designer/frmDesign.h"
#include "designer/frmFilter.h"
#include "designer/ui/DesignerWindows.h"
#include "frame/MDIForm1.h"
#include "frame/frmAbout.h"
#include "frame/frmBrowseDlg.h"
#include "frame/frmChangeLayout.h"
#include "frame/frmSaveAs.h"
#include "frame/ui/Icons.h"
#include "frame/ui/MainWindow.h"
#include "frame/ui/QtWindowHost.h"
#include "output/frmPrint.h"
#include "output/frmTitleSettings.h"
#include "output/ui/PreviewWindows.h"
#include "platform/winui/QtMessageSink.h"
#include "platform/winui/Twips.h"
#include "report/Pictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileSystemModel>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace ui {

namespace {
// Width and height are converted separately, because the screen's horizontal and vertical
// resolutions can differ.
QSize twipsSize(int width, int height) {
    return {winui::TwipsToPixelsX(width), winui::TwipsToPixelsY(height)};
}

// True while a label of the list is being edited (the editor has the focus).
bool isEditing(const QTreeWidget* list) {
    // The editor is a child widget inside the list. The list and its viewport are excluded,
    // because they hold the focus during plain navigation too.
    QWidget* focus = QApplication::focusWidget();
    return focus && focus != list && focus != list->viewport() && list->isAncestorOf(focus);
}
} // namespace

// Must run before the first of these dialogs is shown. The casts are unchecked, so the form name
// and the model type in each registration have to belong together.
void RegisterFrameDialogs() {
    QtWindowHost::RegisterDialog(QStringLiteral("frmSaveAs"), [](Dialog& d, QWidget* parent) -> QDialog* {
        return new SaveAsDialog(static_cast<frmSaveAs&>(d), parent);
    });
    QtWindowHost::RegisterDialog(QStringLiteral("frmChangeLayout"),
                                 [](Dialog& d, QWidget* parent) -> QDialog* {
                                     return new ChangeLayoutDialog(static_cast<frmChangeLayout&>(d), parent);
                                 });
    QtWindowHost::RegisterDialog(QStringLiteral("frmBrowseDlg"), [](Dialog& d, QWidget* parent) -> QDialog* {
        return new BrowseDialog(static_cast<frmBrowseDlg&>(d), parent);
    });
    QtWindowHost::RegisterDialog(QStringLiteral("frmAbout"), [](Dialog& d, QWidget* parent) -> QDialog* {
        return new AboutDialog(static_cast<frmAbout&>(d), parent);
    });
    QtWindowHost::RegisterDialog(QStringLiteral("frmPrint"), [](Dialog& d, QWidget* parent) -> QDialog* {
        auto* window = new PrintPreviewWindow(static_cast<frmPrint&>(d), parent);
        // The preview gives its place in twips within the report area; this hook turns it into
        // screen pixels, so the preview window need not know the main window.
        window->setPlacement([](const QRect& twips) { return ReportAreaRect(twips); });
        return window;
    });
    QtWindowHost::RegisterDialog(
        QStringLiteral("frmTitleSettings"), [](Dialog& d, QWidget* parent) -> QDialog* {
            return new TitleSettingsDialog(static_cast<frmTitleSettings&>(d), parent);
        });
    QtWindowHost::RegisterDialog(QStringLiteral("frmDesign"), [](Dialog& d, QWidget* parent) -> QDialog* {
        return new DesignWindow(static_cast<frmDesign&>(d), parent);
    });
    QtWindowHost::RegisterDialog(QStringLiteral("frmFilter"), [](Dialog& d, QWidget* parent) -> QDialog* {
        return new FilterWindow(static_cast<frmFilter&>(d), parent);
    });
}

// Takes a rectangle in twips relative to the MDI area and returns it in global screen pixels,
// using the first visible main window found. Without one the result is a null rectangle, which
// callers have to expect.
QRect ReportAreaRect(const QRect& twips) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* main = qobject_cast<MainWindow*>(top);
        if (!main || !main->isVisible()) continue;
        QWidget* area = main->mdiArea()->viewport();
        // Only the corner is mapped to the screen; the size does not depend on where the area
        // lies.
        const QPoint corner =
            area->mapToGlobal(QPoint(winui::TwipsToPixelsX(twips.x()), winui::TwipsToPixelsY(twips.y())));
        return {corner, twipsSize(twips.width(), twips.height())};
    }
    return {};
}

// ---------------------------------------------------------------- Save As

SaveAsDialog::SaveAsDialog(frmSaveAs& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle(model.Caption);
    setSizeGripEnabled(true);
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"), QStringLiteral("Modified")});
    m_list->setRootIsDecorated(false);
    // A label opens for editing with the platform's edit key or by a click on a row that is
    // already selected. A double click is not a trigger of its own.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->header()->setSectionsClickable(true);
    // Lets eventFilter see the Delete key, which goes to the list and not to the dialog.
    m_list->installEventFilter(this);
    auto* label = new QLabel(QStringLiteral("File Name"), this);
    m_name = new QLineEdit(this);
    label->setBuddy(m_name);
    m_details = new QRadioButton(QStringLiteral("Details"), this);
    m_details->setIcon(QIcon::fromTheme(QStringLiteral("view-list-details"),
                                        style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    m_listOption = new QRadioButton(QStringLiteral("List"), this);
    m_listOption->setIcon(
        QIcon::fromTheme(QStringLiteral("view-list"), style()->standardIcon(QStyle::SP_FileDialogListView)));
    m_save = new QPushButton(QStringLiteral("Save"), this);
    // Enter in the name box presses Save.
    m_save->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 1, 4);
    grid->addWidget(label, 1, 0);
    grid->addWidget(m_name, 1, 1, 1, 2);
    grid->addWidget(m_save, 1, 3);
    grid->addWidget(m_details, 2, 0);
    grid->addWidget(m_listOption, 2, 1);
    grid->addWidget(m_cancel, 2, 3);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(2, 1);
    // At 96 dpi a pixel is 15 twips, so 6150 by 4035 twips make a window of 410 by 269 pixels.
    setMinimumSize(twipsSize(frmSaveAs::kMinWidth, frmSaveAs::kMinHeight));
    resize(twipsSize(model.Width, model.Height));

    // clicked comes only from the user. The setChecked calls in refresh() do not raise it, so the
    // two radio buttons need no guard.
    connect(m_details, &QRadioButton::clicked, this,
            [this] { RunEvent([this] { m_model.OptDet_Click(); }); });
    connect(m_listOption, &QRadioButton::clicked, this,
            [this] { RunEvent([this] { m_model.OptList_Click(); }); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunEvent([&] { m_model.lvFiles_ColumnClick(column); }); });
    // Covers selection by keyboard. The guard drops the changes that refresh() causes, and the
    // item is null when the list has been emptied.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_refreshing || !item) return;
        int index = m_list->indexOfTopLevelItem(item);
        RunEvent([&] { m_model.lvFiles_ItemClick(index); });
    });
    // A click on the row that is already current changes no current item, yet it has to put the
    // file's name back into the name box. On another row both handlers run, and the second call
    // sets the same values again.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        int index = m_list->indexOfTopLevelItem(item);
        RunEvent([&] { m_model.lvFiles_ItemClick(index); });
    });
    // Also raised when code changes an item, hence the guard. Only column 0 is a file name. The
    // row number serves as the model's index because refresh() adds rows in the order of lvFiles.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_refreshing || column != 0) return;
        int index = m_list->indexOfTopLevelItem(item);
        bool cancel = false;
        const QString text = item->text(0);
        RunEvent([&] { m_model.lvFiles_AfterLabelEdit(index, text, cancel); });
        // The model keeps the old name while the row shows the emptied label. The zero timer waits
        // until the list has finished with its own signal; clearing the rows then makes refresh()
        // build them anew from the model. m_refreshing hides the selection change that clear()
        // causes.
        if (cancel)
            QTimer::singleShot(0, this, [this] {
                m_refreshing = true;
                m_list->clear();
                m_refreshing = false;
                refresh();
            });
    });
    // textEdited reports typing only, so the setText in refresh() does not come back to the model.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.txtFileName = text; });
    connect(m_save, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.cmdSave_Click(); }); });
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { RunEvent([this] { m_model.cmdCancel_Click(); }); });
    // Queued: the model changes from inside the list's own signals.
    connect(
        &m_model, &Dialog::changed, this, [this] { refresh(); }, Qt::QueuedConnection);
    // Fills the widgets at once, since a queued changed() would arrive only after the constructor.
    // Selecting the proposed name then lets typing replace it.
    refresh();
    m_name->selectAll();
}

// Rebuilds the rows only when their names or order differ from the model. A mere change of view or
// selection therefore keeps the existing items and an open label editor.
void SaveAsDialog::refresh() {
    m_refreshing = true;
    const auto& items = m_model.lvFiles;
    bool same = m_list->topLevelItemCount() == int(items.size());
    for (int i = 0; same && i < int(items.size()); ++i)
        same = m_list->topLevelItem(i)->text(0) == items[size_t(i)].Text;
    // Clearing the list would destroy an open editor together with what the user is typing.
    if (!same && !isEditing(m_list)) {
        m_list->clear();
        for (const frmSaveAs::Item& item : items) {
            auto* row = new QTreeWidgetItem(m_list, {item.Text, item.Size, item.Type, item.Modified});
            // Tree items are not editable by default, and without this flag the edit triggers
            // would have no effect.
            row->setFlags(row->flags() | Qt::ItemIsEditable);
            row->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
        }
    }
    // A selection of -1 leaves the current row alone instead of clearing it.
    if (m_model.lvFilesSelected >= 0 && m_model.lvFilesSelected < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(m_model.lvFilesSelected));
    // List view shows names only. The header goes with the columns, so sorting by a header click
    // is possible only in Details view.
    for (int c = 1; c < 4; ++c)
        m_list->setColumnHidden(c, !m_model.ReportView);
    m_list->header()->setVisible(m_model.ReportView);
    m_details->setChecked(m_model.ReportView);
    m_listOption->setChecked(!m_model.ReportView);
    // Setting the same text again would move the cursor to the end while the user types.
    if (m_name->text() != m_model.txtFileName) m_name->setText(m_model.txtFileName);
    m_refreshing = false;
}

// The model is activated each time the window is shown, and the focus goes to the name box so that
// a name can be typed at once.
void SaveAsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunEvent([this] { m_model.Form_Activate(); });
    m_name->setFocus();
}

// Ignoring the event keeps Qt from closing the window by itself. The model hears of the close box
// and decides what happens.
void SaveAsDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunEvent([this] { m_model.CloseBox(); });
}

// Qt calls this on Escape. QDialog::reject is deliberately not called: cmdCancel_Click clears
// FileName, which is how the caller recognises a cancelled dialog.
void SaveAsDialog::reject() {
    RunEvent([this] { m_model.cmdCancel_Click(); });
}

// Passes Delete on as 46, the key code that lvFiles_KeyUp tests for. During a label edit the key
// removes characters and must not delete the file. The event still goes to the base class
// afterwards.
bool SaveAsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !isEditing(m_list))
        RunEvent([this] { m_model.lvFiles_KeyUp(46); });
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- Change Layout

ChangeLayoutDialog::ChangeLayoutDialog(frmChangeLayout& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setWindowTitle(model.Caption);
    auto* label = new QLabel(model.Label1, this);
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Layout")});
    m_list->setRootIsDecorated(false);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers); // labels cannot be edited
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    // Enter confirms the chosen layout.
    m_ok->setDefault(true);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(360, 320);

    // Follows mouse and keyboard alike. Rows are added in the order of lvLayout, so the row number
    // is the model's index.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_refreshing || !item) return;
        int index = m_list->indexOfTopLevelItem(item);
        RunEvent([&] { m_model.lvLayout_ItemClick(index); });
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this] { RunEvent([this] { m_model.lvLayout_DblClick(); }); });
    connect(m_ok, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.cmdOk_Click(); }); });
    connect(m_apply, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.cmdApply_Click(); }); });
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { RunEvent([this] { m_model.cmdCancel_Click(); }); });
    connect(&m_model, &Dialog::changed, this, [this] { refresh(); });
    refresh();
}

// Rebuilds the whole list each time. Without m_refreshing, clear() and setCurrentItem would report
// a selection to the model, which could answer with another changed().
void ChangeLayoutDialog::refresh() {
    m_refreshing = true;
    m_list->clear();
    for (const QString& name : m_model.lvLayout)
        new QTreeWidgetItem(m_list, {name});
    // An index outside the list, such as -1, leaves the freshly built list without a row chosen
    // here.
    if (m_model.lvLayoutSelected >= 0 && m_model.lvLayoutSelected < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(m_model.lvLayoutSelected));
    m_refreshing = false;
}

// The focus goes to the list so that the arrow keys choose a layout at once.
void ChangeLayoutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunEvent([this] { m_model.Form_Activate(); });
    m_list->setFocus();
}

// The close box is left to the model, as the window must not vanish while the model still counts
// as open.
void ChangeLayoutDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunEvent([this] { m_model.CloseBox(); });
}

// Escape takes the same path as the Cancel button.
void ChangeLayoutDialog::reject() {
    RunEvent([this] { m_model.cmdCancel_Click(); });
}

// ---------------------------------------------------------------- Browse For Folder

BrowseDialog::BrowseDialog(frmBrowseDlg& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle(model.Caption);
    // Adds the title bar's help button, which shows the setWhatsThis texts given below.
    setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);
    m_prompt = new QLabel(this);
    m_prompt->setWordWrap(true);
    m_folders = new QFileSystemModel(this);
    // Folders only; files and the "." and ".." entries do not appear in the tree.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(this);
    m_tree->setModel(m_folders);
    // Column 0 is the name. The file model's further columns, such as size and date, are of no use
    // for choosing a folder.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        m_tree->setColumnHidden(c, true);
    m_tree->setHeaderHidden(true);
    m_tree->setWhatsThis(
        frmBrowseDlg::WhatsThisText(frmBrowseDlg::WhatsThisHelpID(frmBrowseDlg::Control::FTV1)));
    m_folder = new QLineEdit(this);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_ok->setWhatsThis(frmBrowseDlg::WhatsThisText(28443));
    m_cancel->setWhatsThis(frmBrowseDlg::WhatsThisText(28444));
    // No default button: Enter does not press OK.
    for (QPushButton* b : {m_ok, m_cancel}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, so leaving out
        // setDefault(true) would not be enough.
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFocusPolicy(Qt::TabFocus); // a click checks the name box in the click itself
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_folder);
    layout->addLayout(buttons);
    setTabOrder(m_tree, m_folder);
    setTabOrder(m_folder, m_ok);
    setTabOrder(m_ok, m_cancel);
    setFixedSize(twipsSize(frmBrowseDlg::kWidth, frmBrowseDlg::kHeight));

    // Mouse events over the tree arrive at its viewport, so the filter sits there and not on the
    // tree. The name box is left out and keeps its own context menu.
    for (QWidget* w : {static_cast<QWidget*>(m_tree->viewport()), static_cast<QWidget*>(m_ok),
                       static_cast<QWidget*>(m_cancel)})
        w->installEventFilter(this);

    // The selection model exists only once setModel has been called, and another setModel would
    // replace it, so this connection has to follow it.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                QString path = m_folders->filePath(current);
                RunEvent([&] { m_model.FTV1_SelectionChanged(path, false); });
            });
    connect(m_folder, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.txtFolder = text; });
    connect(m_ok, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.ClickOk(); }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.ClickCancel(); }); });
    // This signal covers the whole application; the handler picks out the changes within this
    // window.
    connect(qApp, &QApplication::focusChanged, this, &BrowseDialog::focusChanged);
    connect(&m_model, &Dialog::changed, this, [this] { refresh(); });
    refresh();
}

// Has no refreshing flag: each setter that could call back is guarded by a comparison instead.
// Setting the current folder reports it to the model, whose changed() may lead back here, but the
// second pass finds the same index and stops.
void BrowseDialog::refresh() {
    m_prompt->setText(m_model.labPrompt1);
    if (m_folder->text() != m_model.txtFolder) m_folder->setText(m_model.txtFolder);
    if (!m_model.FTV1_SelectedFolder.isEmpty()) {
        // A folder that the file system does not have gives an invalid index, and the tree then
        // stays where it is.
        QModelIndex index = m_folders->index(m_model.FTV1_SelectedFolder);
        if (index.isValid() && m_tree->currentIndex() != index) {
            m_tree->setCurrentIndex(index);
            m_tree->scrollTo(index);
        }
    }
    // The model can hold the user at the name box; the real focus follows it here.
    if (m_model.ActiveControl == frmBrowseDlg::Control::txtFolder && !m_folder->hasFocus())
        m_folder->setFocus();
}

void BrowseDialog::focusChanged(QWidget* from, QWidget* to) {
    // The new widget is null when the application loses the focus, and moves into other windows do
    // not concern the model.
    if (!to || to->window() != this) return;
    // Whatever is not the name box or a button counts as the folder tree.
    auto controlOf = [this](QWidget* w) {
        if (w == m_folder) return frmBrowseDlg::Control::txtFolder;
        if (w == m_ok) return frmBrowseDlg::Control::cmdOk;
        if (w == m_cancel) return frmBrowseDlg::Control::cmdCancel;
        return frmBrowseDlg::Control::FTV1;
    };
    Q_UNUSED(from);
    bool kept = false;
    // The model may refuse the move by returning false, for example to keep the user at the name
    // box.
    RunEvent([&] { kept = !m_model.SetFocus(controlOf(to)); });
    // The focus goes back only after Qt has finished the present change, since setting it here
    // would start another change inside the first. With m_folder as its context, the timer lapses
    // if the box is destroyed before then.
    if (kept) QTimer::singleShot(0, m_folder, [this] { m_folder->setFocus(); });
}

void BrowseDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunEvent([this] { m_model.Form_Activate(); });
    // Left and Top are read after Form_Activate, so a position that the model sets there takes
    // effect.
    move(winui::TwipsToPixelsX(m_model.Left), winui::TwipsToPixelsY(m_model.Top));
    m_tree->setFocus();
}

// The window stays until the model closes it.
void BrowseDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunEvent([this] { m_model.CloseBox(); });
}

// Escape has its own model method here and is not treated as a click on Cancel.
void BrowseDialog::reject() {
    RunEvent([this] { m_model.PressEscape(); });
}

// Enter pressed in a child widget that does not use it ends up here and is dropped before QDialog
// can look for a button to press.
void BrowseDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return; // no default button
    QDialog::keyPressEvent(event);
}

// A right click on the tree or a button opens a one-item help menu. It acts on the release of the
// button, and other events pass through.
bool BrowseDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        frmBrowseDlg::Control control = watched == m_ok       ? frmBrowseDlg::Control::cmdOk
                                        : watched == m_cancel ? frmBrowseDlg::Control::cmdCancel
                                                              : frmBrowseDlg::Control::FTV1;
        // Must come before the menu: mnuContextWhatsThis_Click takes no argument, so the model has
        // to know beforehand which control is meant.
        m_model.RightMouseUp(control);
        QMenu menu(this);
        QAction* whatsThis = menu.addAction(QStringLiteral("&What's This?"));
        QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // exec waits for the choice and returns null when the menu is dismissed, in which case no
        // help is shown.
        if (menu.exec(at) == whatsThis) {
            QString text;
            RunEvent([&] { text = m_model.mnuContextWhatsThis_Click(); });
            if (!text.isEmpty()) QWhatsThis::showText(at, text, this);
        }
        // The release has been dealt with and must not reach the button or the tree as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- About

AboutDialog::AboutDialog(frmAbout& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle(model.Caption);
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(ProgramPicture(QStringLiteral("ZentioLogo"))));
    auto* title = new QLabel(model.lblTitle, this);
    QFont big = title->font();
    // The title is scaled from the label's own font and so follows the user's setting: 10 points
    // become 15.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    m_version = new QLabel(model.lblVersion, this);
    auto* desc = new QLabel(winui::DisplayText(model.lblDesc), this);
    desc->setWordWrap(true);
    m_url = new QLabel(this);
    // The label reads its text as markup, so characters such as "&" or "<" in the address have to
    // be escaped to appear as they are.
    m_url->setText(QStringLiteral("<u>") + model.lblUrl.toHtmlEscaped() + QStringLiteral("</u>"));
    m_url->setTextFormat(Qt::RichText);
    m_url->setCursor(HandCursor());
    // Without an address there is nothing to click, and the label disappears.
    m_url->setVisible(!model.lblUrl.isEmpty());
    // A QLabel has no clicked signal, so the click is caught in eventFilter.
    m_url->installEventFilter(this);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_ok = new QPushButton(model.cmdOk, this);
    m_ok->setDefault(true);
    m_sysInfo = new QPushButton(model.cmdSysInfo, this);

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(m_version);
    text->addWidget(desc);
    text->addWidget(m_url);
    text->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_sysInfo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);
    // Has to come after the layouts are filled, because the size hint is computed from them. Each
    // dimension takes the larger value: a hint of 420 by 180 gives 420 by 200.
    setFixedSize(sizeHint().expandedTo(QSize(380, 200)));

    connect(m_ok, &QPushButton::clicked, this, [this] { RunEvent([this] { m_model.cmdOk_Click(); }); });
    connect(m_sysInfo, &QPushButton::clicked, this,
            [this] { RunEvent([this] { m_model.cmdSysInfo_Click(); }); });
}

// As in the other dialogs, the model and not Qt ends the window.
void AboutDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    RunEvent([this] { m_model.CloseBox(); });
}

// There is no Cancel button here, so Escape is handled like the close box.
void AboutDialog::reject() {
    RunEvent([this] { m_model.CloseBox(); });
}

// Only the release of the left button over the address counts as a click. Returning true ends the
// event there; everything else goes to the base class.
bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_url && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        RunEvent([this] { m_model.lblUrl_Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ui
