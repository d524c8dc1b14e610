#include "platform/chart/ChartControl.h"

#include "platform/vb/VbError.h"

#include <QImageWriter>
#include <QMouseEvent>

namespace chart {

void ChartControl::ExportJpeg(const QString& fileName) {
    const QImage picture = Grab();
    QImageWriter writer(fileName, "jpeg");
    writer.setQuality(100);
    if (picture.isNull() || !writer.write(picture.convertToFormat(QImage::Format_RGB32)))
        vb::Raise(vb::err::PathFileAccessError,
                  QStringLiteral("Cannot write the file %1: %2").arg(fileName, writer.errorString()));
}

ChartMouse ChartControl::MouseReport(const QMouseEvent* event, QPoint pos) const {
    ChartMouse mouse;
    mouse.button = event->button();
    mouse.buttons = event->buttons();
    mouse.modifiers = event->modifiers();
    mouse.pos = pos;
    mouse.hit = HitTest(pos);
    return mouse;
}

std::optional<ChartMouse> ChartControl::ReportMouse(const QMouseEvent* event, QPoint pos, bool holdClick) {
    const ChartMouse report = MouseReport(event, pos);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() == Qt::LeftButton) m_click.Press(pos);
        emit pressed(report);
        break;
    case QEvent::MouseMove:
        m_click.Move(pos);
        emit moved(report);
        break;
    case QEvent::MouseButtonRelease:
        emit released(report);
        if (event->button() == Qt::LeftButton && m_click.Release()) {
            if (!holdClick) emit clicked(report);
            return report;
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

void ChartControl::ReportChildMouse(const QWidget* child, const QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    ReportMouse(mouse, child->mapTo(this, mouse->position().toPoint()));
}

void ClickTracker::Press(QPoint pos) {
    m_pressPos = pos;
    m_pressed = true;
    m_dragging = false;
}

bool ClickTracker::Move(QPoint pos) {
    if (!m_pressed || m_dragging) return false;
    if ((pos - m_pressPos).manhattanLength() <= m_dragDistance) return false;
    m_dragging = true;
    return true;
}

bool ClickTracker::Release() {
    const bool click = m_pressed && !m_dragging;
    m_pressed = false;
    m_dragging = false;
    return click;
}

} // namespace chart
