/*
 * Decides at the start whether this process may run in its folder and in which mode, and closes
 * down when the tables cannot be opened. The lock lasts as long as the SingleInstance object,
 * which therefore has to outlive the work.
 */
#include "sync/StartUp.h"

#include "sync/Invupdt.h"
#include "sync/SyncContext.h"

#include "platform/os/FileSystem.h"
#include "platform/vb/Strings.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace brevio {

SingleInstance::~SingleInstance() {
    if (m_fd >= 0) ::close(m_fd);
}

bool SingleInstance::acquire(const QString& workFolder) {
    // Opening the file again would make a second file description, which would collide with the
    // lock already held.
    if (m_fd >= 0) return true;
    const QByteArray path = QFile::encodeName(workFolder + QLatin1String(kFileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The zeroed structure matters: this kind of lock requires l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool Chk_App_Ext(SingleInstance& instance, const QString& workFolder) {
    // Also true when the lock file cannot be opened.
    return !instance.acquire(workFolder);
}

QString ExtendedTitle(const QString& appTitle) {
    return vb::Trim(appTitle) + QStringLiteral(" Synchronise Data");
}

QString MainCaption(const QString& extendedTitle) {
    return QStringLiteral(":: ") + vb::Trim(extendedTitle);
}

bool UnattendedStart(const QString& workFolder) {
    const QString path = os::FindFileNoCase(workFolder, QLatin1String(Invupdt::kUsrSet));
    return !path.isEmpty() && os::FileExists(path);
}

int UseFilesFailed(SyncContext& context, const QString& message) {
    // Clears the remembered failure place; the block names use_files instead.
    TakeFailurePlace();
    if (!context.errors.write(context.now(), 1, message,
                              {QStringLiteral("use_files"), QStringLiteral("use_files()"), 0},
                              *context.codec))
        context.host->problem(QStringLiteral("cannot write %1").arg(context.errors.path()));
    context.tables.closeAll();
    return 1;
}

} // namespace brevio
