#include "capture/CaptureDiagnostics.h"

#include "capture/BlankImageCheck.h"
#include "core/Log.h"
#include "platform/PermissionProbe.h"
#include "platform/X11Census.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/XwdReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUuid>
#include <QtConcurrent>

#include <memory>

namespace tolvan::CaptureDiagnostics {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString imageLine(const QString& label, const QImage& image)
{
    return QStringLiteral("%1: %2x%3 blank=%4")
        .arg(label)
        .arg(image.width())
        .arg(image.height())
        .arg(boolText(BlankImageCheck::isBlank(image)));
}

// One test shot of the whole desktop through a grabber of its own.
QString grabLine(bool sharedMemory)
{
    const QString label = sharedMemory ? QStringLiteral("shm") : QStringLiteral("x11");
    X11ScreenGrabber grabber(QByteArray(), sharedMemory);
    const QSize size = grabber.desktopSize();
    if (size.isEmpty())
        return label + QStringLiteral(" error: no desktop to grab");
    if (sharedMemory && !grabber.usesSharedMemory())
        return label + QStringLiteral(" error: shared memory not available");
    const std::expected<QImage, ScreenGrabber::Error> image = grabber.grab(QRect(QPoint(0, 0), size));
    if (!image) {
        const QString detail = image.error().detail;
        return label + QStringLiteral(" error: ") + image.error().caseName()
            + (detail.isEmpty() ? QString() : QStringLiteral(" ") + detail);
    }
    return imageLine(label + QStringLiteral(" image"), *image);
}

// The dump tool's shot of the root window into a temporary file.
QString xwdLine(const QString& program, const QString& file)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"), file});
    if (!process.waitForStarted(10000))
        return QStringLiteral("xwd error: ") + process.errorString();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return QStringLiteral("xwd error: no answer within 60 s");
    }
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QByteArray raw = process.readAllStandardError();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString stderrText = utf8.decode(raw);
    if (utf8.hasError())
        stderrText.clear();
    stderrText = stderrText.trimmed();
    const std::expected<QImage, QString> image =
        QFile::exists(file) ? XwdReader::readFile(file) : std::unexpected(QString());
    if (!image)
        return QStringLiteral("xwd: exit=%1 no file; stderr=%2").arg(status).arg(stderrText);
    return QStringLiteral("xwd: exit=%1 %2x%3 blank=%4")
        .arg(status)
        .arg(image->width())
        .arg(image->height())
        .arg(boolText(BlankImageCheck::isBlank(*image)));
}

} // namespace

QStringList collect(bool preflight, const QString& xwd)
{
    QStringList lines;
    lines.append(QStringLiteral("preflight: ") + boolText(preflight));
    const std::expected<X11Census::Counts, QString> counts = X11Census::take();
    if (!counts) {
        lines.append(QStringLiteral("x11 error: ") + counts.error());
    } else {
        lines.append(QStringLiteral("x11: displays=%1 windows=%2").arg(counts->displays).arg(counts->windows));
        if (counts->displays > 0) {
            lines.append(grabLine(false));
            lines.append(grabLine(true));
        }
    }
    const QString file = QDir::tempPath() + QStringLiteral("/tolvan-diag-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".xwd");
    lines.append(xwdLine(xwd, file));
    QFile::remove(file);
    return lines;
}

namespace {
std::function<std::unique_ptr<PermissionProbe>()>& probeMaker()
{
    static std::function<std::unique_ptr<PermissionProbe>()> make;
    return make;
}
} // namespace

void setPermissionProbeMaker(std::function<std::unique_ptr<PermissionProbe>()> make)
{
    probeMaker() = std::move(make);
}

QFuture<void> run(const Options& options)
{
    bool allowed = false;
    if (options.preflight) {
        allowed = options.preflight();
    } else {
        std::unique_ptr<PermissionProbe> probe = probeMaker() ? probeMaker()() : nullptr;
        allowed = probe && probe->screenRecording();
    }
    const QString xwd = options.xwd;
    return QtConcurrent::run([allowed, xwd] {
        // All at the end, so the lines of one run stand together.
        for (const QString& line : collect(allowed, xwd))
            Log::write(Log::Level::info, Log::Category::capture, QStringLiteral("diagnostics: ") + line);
    });
}

} // namespace tolvan::CaptureDiagnostics
