#include "ui/FileDialogs.h"

#include "core/Log.h"
#include "platform/PortalFolderChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tolvan::FileDialogs {

QString startFolder(const std::optional<QString>& startIn)
{
    if (startIn && !startIn->isEmpty() && QFileInfo(*startIn).isDir())
        return *startIn;
    return QDir::homePath();
}

void run(QFileDialog* dialog, Done done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
            done(chosen.first());
        else
            done(std::nullopt);
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

namespace {

void folderDialog(const QString& message, const QString& prompt, const QString& start, Done done)
{
    auto* dialog = new QFileDialog(nullptr, message, start);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, prompt);
    run(dialog, std::move(done));
}

} // namespace

void chooseFolder(const QString& message, const QString& prompt, const std::optional<QString>& startIn, Done done)
{
    const QString start = startFolder(startIn);
    PortalFolderChooser::chooseFolder(
        {message, prompt, start}, [message, prompt, start, done = std::move(done)](PortalFolderChooser::Answer answer) mutable {
            using Outcome = PortalFolderChooser::Answer::Outcome;
            switch (answer.outcome) {
            case Outcome::chosen: return done(answer.folder);
            case Outcome::cancelled: return done(std::nullopt);
            case Outcome::unavailable:
                Log::write(Log::Level::info, Log::Category::app,
                           QStringLiteral("folder panel: the toolkit's dialog (portal: ") + answer.why + ')');
                return folderDialog(message, prompt, start, std::move(done));
            }
        });
}

} // namespace tolvan::FileDialogs
