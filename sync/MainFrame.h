#pragma once
// The program's main window: white, closable, never smaller than 800 by 510,
// starting maximised, with the caption ":: " and the extended application title
// that the single-instance check of the original looked for. It hosts nothing;
// the synchronisation window opens over it.

#include <QWidget>

namespace brevio {

class MainFrame : public QWidget {
    Q_OBJECT
public:
    explicit MainFrame(const QString& caption);
    // Placed as the start-up says: centred on a screen of more than 480000
    // pixels, else at (-4, -4); then maximised.
    void showAtStart();
    void setStayOnTop(bool onTop);
};

} // namespace brevio
