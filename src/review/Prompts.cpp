#include "review/Prompts.h"

#include "platform/WindowFocus.h"
#include "review/OnScreen.h"
#include "ui/FileDialogs.h"
#include "ui/PlainText.h"

#include <QFileDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace tolvan {
namespace {

void savePanel(const Prompts::SavePanel& panel, std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new QFileDialog(nullptr, panel.message, FileDialogs::startFolder(panel.startIn));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(panel.suggestedName);
    FileDialogs::run(dialog, std::move(done));
}

void folderPanel(const Prompts::FolderPanel& panel, std::function<void(std::optional<QString>)> done)
{
    FileDialogs::chooseFolder(panel.message, panel.prompt, panel.startIn, std::move(done));
}

} // namespace

Prompts::Prompts()
    : m_saveRunner(savePanel),
      m_folderRunner(folderPanel),
      m_focus(WindowFocus::refusing())
{
}

Prompts::~Prompts()
{
    // An alert still open answers nobody once its runner is gone.
    if (m_alert)
        m_alert->disconnect();
}

Prompts& Prompts::program()
{
    static Prompts prompts;
    return prompts;
}

void Prompts::alert(const Alert& alert, std::function<void(int)> done)
{
    if (m_alertRunner)
        m_alertRunner(alert, std::move(done));
    else
        realAlert(alert, std::move(done));
}

void Prompts::save(const SavePanel& panel, std::function<void(std::optional<QString>)> done)
{
    m_saveRunner(panel, std::move(done));
}

void Prompts::folder(const FolderPanel& panel, std::function<void(std::optional<QString>)> done)
{
    m_folderRunner(panel, std::move(done));
}

void Prompts::setAlertRunner(AlertRunner runner)
{
    m_alertRunner = std::move(runner);
}

void Prompts::setSaveRunner(SaveRunner runner)
{
    m_saveRunner = runner ? std::move(runner) : SaveRunner(savePanel);
}

void Prompts::setFolderRunner(FolderRunner runner)
{
    m_folderRunner = runner ? std::move(runner) : FolderRunner(folderPanel);
}

void Prompts::setFocus(std::unique_ptr<WindowFocus> focus)
{
    m_focus = focus ? std::move(focus) : WindowFocus::refusing();
}

QMessageBox* Prompts::openAlert() const
{
    return m_alert.data();
}

bool Prompts::held(const QWidget* window) const
{
    return OnScreen::held(window, m_focus.get());
}

void Prompts::bringForward(QWidget* window) const
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    m_focus->moveHere(window->winId());
    m_focus->activate(window->winId());
}

void Prompts::realAlert(const Alert& alert, std::function<void(int)> done)
{
    // One alert at a time: an earlier one still open ends unanswered. One
    // whose answer is being handled (that answer may be what opens this one)
    // is no longer the open alert, and is left to close.
    if (m_alert)
        m_alert->done(-1);
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Tolvan"));
    box->setIcon(alert.critical ? QMessageBox::Critical : QMessageBox::Information);
    box->setText(alert.message);
    box->setInformativeText(alert.informative);
    // The texts carry names, labels and codes from elsewhere.
    PlainText::set(*box);
    QList<QAbstractButton*> made;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        QPushButton* button = box->addButton(alert.buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        made.append(button);
        if (i == 0)
            box->setDefaultButton(button);
    }
    if (alert.buttons.size() > 1)
        box->setEscapeButton(made.last());
    if (alert.accessory) {
        // Under the texts and above the buttons, as the user reads and answers.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            auto* buttons = box->findChild<QDialogButtonBox*>();
            const int at = buttons ? grid->indexOf(buttons) : -1;
            int row = grid->rowCount(), column = 0, rows = 1, columns = grid->columnCount();
            if (at >= 0) {
                grid->getItemPosition(at, &row, &column, &rows, &columns);
                grid->removeWidget(buttons);
                grid->addWidget(buttons, row + 1, column, rows, columns);
            }
            // In the texts' column, beside the icon's.
            const int first = grid->columnCount() > 1 ? 1 : 0;
            grid->addWidget(alert.accessory, row, first, 1, grid->columnCount() - first);
        }
    }
    box->setWindowModality(Qt::ApplicationModal);
    m_alert = box;
    // A dialog can be finished more than once (done() on one already
    // closing emits finished again, with the button clicked before still
    // set); its answer is handled once.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QDialog::finished, box, [this, box, made, answered, done = std::move(done)](int) {
        if (*answered)
            return;
        *answered = true;
        if (m_alert == box)
            m_alert = nullptr;
        // Closed without a click (a key closed every modal window): no answer.
        const int chosen = int(made.indexOf(box->clickedButton()));
        if (done)
            done(chosen);
    });
    box->show();
    if (alert.activate)
        bringForward(box);
}

} // namespace tolvan
