#pragma once
// The main window as a model: its caption, the toolbar that carries every
// command, the hidden top panel with the value lists cmbField, and the bottom
// panel with the progress bar and the status bar. The Qt window shows it and
// forwards clicks to the router (Toolbar1_ButtonClick, Toolbar1_ButtonMenuClick).

#include "frame/Toolbar.h"
#include "report/Forms.h"
#include "report/ReportGrid.h"
#include "report/ValueList.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class ProgressBar : public QObject, public ProgressSink {
    Q_OBJECT
public:
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Value() const { return m_value; }
    void SetMin(int v);
    void SetMax(int v) override;
    // A value outside Min..Max raises error 380 "Invalid property value", as the control does.
    void SetValue(int v) override;
signals:
    void changed();

private:
    int m_min = 0, m_max = 100, m_value = 0;
};

class StatusBar : public QObject {
    Q_OBJECT
public:
    int Width = 0;               // twips
    int PanelWidths[2] = {0, 0}; // twips; panel 2 is 4000 after every activation
    QString PanelTexts[2];       // nothing in the program writes them
signals:
    void changed();
};

class MDIForm1 : public QObject, public Form {
    Q_OBJECT
public:
    static MDIForm1& Default();
    static void ResetDefault();

    QString FormName() const override { return QStringLiteral("MDIForm1"); }
    QSize SizeTwips() const override { return {Width, Height}; }

    // --- controls ---
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    Toolbar Toolbar1;
    ValueLists cmbField;
    bool Picture2Visible = true; // the top panel of the value lists; hidden by every layout load
    ProgressBar ProgressBar1;
    StatusBar StatusBar1;
    // The keys of ImageList1, in stored order.
    static QStringList ImageListKeys();

    // Outer size and client area in twips; the Qt window keeps them current.
    int Width = 12000;
    int Height = 9000;
    int ScaleWidth = 11800; // client area
    int ScaleHeight = 7600;

    bool IsLoaded() const { return m_loaded; }
    // Load: the Load event loads the report window without showing it.
    void Load();
    void Unload() override;

    // --- events ---
    void MDIForm_Load();
    void MDIForm_Activate();
    // A click on a toolbar button: a button of the report/graph group is pressed
    // first, as the toolbar does, then the router runs.
    void ClickButton(const QString& key);
    void Toolbar1_ButtonClick(const QString& key);
    void Toolbar1_ButtonMenuClick(const QString& key);

    void CloseOtherWindows();

signals:
    void captionChanged();

private:
    QString m_caption = QStringLiteral("Corvex Report");
    bool m_loaded = false;
};
