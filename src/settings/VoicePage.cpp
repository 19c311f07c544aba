#include "settings/VoicePage.h"

#include "core/ModifierKey.h"
#include "core/Preferences.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "speech/DictationController.h"
#include "ui/Toggle.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace tolvan {

namespace {

// The page shows these whatever the interface language: each is the
// language's own name.
struct LanguageChoice {
    const char* name;
    const char* code;
};
constexpr LanguageChoice languages[] = {{"Русский", "ru"}, {"English", "en"}};

// A stored code other than the offered ones selects nothing.
int languageIndex(const QString& code)
{
    for (int i = 0; i < int(std::size(languages)); ++i)
        if (code == QLatin1String(languages[i].code))
            return i;
    return -1;
}

} // namespace

QString VoicePage::singleTapText()
{
    return tr("With a single-tap screenshot key, a tap finishes the shot — so the microphone turns on as soon as "
              "you start selecting.");
}

QString VoicePage::triggerKeyName(const QString& storedKey)
{
    return displayName(fromString<ModifierKey>(storedKey).value_or(ModifierKey::rightCommand));
}

QString VoicePage::percentText(double fraction)
{
    const int percent = int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
    return QString::number(percent) + QLatin1Char('%');
}

qint64 VoicePage::downloadMegabytes(qint64 bytes)
{
    return std::llround(double(bytes) / (1024.0 * 1024.0));
}

VoicePage::VoicePage(Preferences& preferences, DictationController* dictation, QWidget* parent)
    : QWidget(parent),
      m_prefs(preferences),
      m_dictation(dictation),
      m_group(new SettingsGroup(tr("Voice notes"))),
      m_language(new QComboBox),
      m_mic(new QComboBox),
      m_modelHolder(new QWidget),
      m_modelLayout(new QHBoxLayout(m_modelHolder))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(m_group);
    m_modelLayout->setContentsMargins(0, 0, 0, 0);

    auto* voiceOn = new Toggle;
    voiceOn->setChecked(m_prefs.voiceEnabled());
    connect(voiceOn, &QCheckBox::toggled, this, [this](bool on) { m_prefs.setVoiceEnabled(on); });

    m_language->setObjectName(QStringLiteral("dictationLanguage"));
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const LanguageChoice& choice : languages)
        m_language->addItem(QString::fromUtf8(choice.name), QString::fromLatin1(choice.code));
    m_language->setCurrentIndex(languageIndex(m_prefs.dictationLanguage()));
    connect(m_language, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_prefs.setDictationLanguage(m_language->itemData(index).toString());
    });

    m_mic->setObjectName(QStringLiteral("microphone"));
    m_mic->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_mic, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_prefs.setMicOnTap(m_mic->itemData(index).toBool());
    });

    m_modelRow = new SettingsRow(tr("Speech model"), modelText(), m_modelHolder);
    m_modelRow->setObjectName(QStringLiteral("speechModel"));
    // The detail is there from the start and shown only with a single tap.
    m_microphone = new SettingsRow(tr("Microphone"), singleTapText(), m_mic);
    m_group->setRows({new SettingsRow(tr("Dictate notes while selecting areas"), QString(), voiceOn),
                      new SettingsRow(tr("Dictation language"), QString(), m_language), m_microphone, m_modelRow});
    fillMicrophone();
    showModel();

    m_prefs.onChanged(Preferences::Setting::voiceEnabled, this, [this, voiceOn] {
        const QSignalBlocker quiet(voiceOn);
        voiceOn->setChecked(m_prefs.voiceEnabled());
    });
    m_prefs.onChanged(Preferences::Setting::dictationLanguage, this, [this] {
        const QSignalBlocker quiet(m_language);
        m_language->setCurrentIndex(languageIndex(m_prefs.dictationLanguage()));
    });
    m_prefs.onChanged(Preferences::Setting::micOnTap, this, &VoicePage::fillMicrophone);
    m_prefs.onChanged(Preferences::Setting::trigger, this, &VoicePage::fillMicrophone);
    if (m_dictation) {
        connect(m_dictation, &DictationController::modelStateChanged, this, &VoicePage::showModel);
        connect(m_dictation, &DictationController::preparingChanged, this, &VoicePage::showModel);
    }
}

QString VoicePage::modelText()
{
    return tr("Whisper large-v3 turbo · works offline, audio never leaves this computer");
}

void VoicePage::fillMicrophone()
{
    const QSignalBlocker quiet(m_mic);
    m_mic->clear();
    m_mic->addItem(tr("Turns on with one tap of %1").arg(triggerKeyName(m_prefs.triggerKeyRaw())), true);
    m_mic->addItem(tr("Turns on as soon as I start selecting"), false);
    m_mic->setCurrentIndex(m_prefs.micOnTap() ? 0 : 1);
    // A single tap already ends the shot, so it cannot open the microphone;
    // the stored choice is shown but left alone.
    const bool singleTap = !m_prefs.triggerIsDoubleTap();
    m_mic->setEnabled(!singleTap);
    QLabel* detail = m_microphone->detailLabel();
    if (detail) {
        detail->setVisible(singleTap);
    }
}

void VoicePage::showModel()
{
    // The old control may be the button whose click led here.
    SettingsBlocks::discard(m_modelControl);
    m_modelControl = nullptr;
    if (!m_dictation)
        return;
    const DictationController::ModelState state = m_dictation->modelState();
    using Kind = DictationController::ModelState::Kind;
    // A failed download says why where the model is described.
    if (QLabel* detail = m_modelRow->detailLabel()) {
        const bool failed = state.kind == Kind::failed && !state.reason.isEmpty();
        detail->setText(failed ? state.reason : modelText());
        detail->setForegroundRole(failed ? QPalette::WindowText : QPalette::PlaceholderText);
    }
    auto* control = new QWidget;
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    const qint64 megabytes = downloadMegabytes(m_dictation->engine().downloadSize());
    switch (state.kind) {
    case Kind::downloading: {
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("downloadBar"));
        bar->setRange(0, 1000);
        bar->setValue(int(std::lround(std::clamp(state.fraction, 0.0, 1.0) * 1000)));
        bar->setTextVisible(false);
        bar->setFixedWidth(90);
        auto* percent = new QLabel(percentText(state.fraction));
        percent->setObjectName(QStringLiteral("downloadPercent"));
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(QWidget::font().pointSizeF() - 1);
        percent->setFont(font);
        row->addWidget(bar, 0, Qt::AlignVCenter);
        row->addWidget(percent, 0, Qt::AlignVCenter);
        break;
    }
    case Kind::missing: {
        auto* download = new QPushButton(tr("Download (%1 MB)").arg(megabytes));
        download->setObjectName(QStringLiteral("downloadModel"));
        download->setToolTip(tr("Takes about %1 MB on disk").arg(megabytes));
        connect(download, &QPushButton::clicked, m_dictation, &DictationController::downloadModel);
        row->addWidget(download);
        break;
    }
    case Kind::ready:
        if (m_dictation->preparing()) {
            row->setSpacing(6);
            auto* busy = new QProgressBar;
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setFixedSize(16, 16);
            row->addWidget(busy);
            row->addWidget(new QLabel(tr("Getting ready…")));
            control->setToolTip(tr("The first time on this computer it takes up to a few minutes. Keep Tolvan "
                                   "open meanwhile."));
        } else {
            row->setSpacing(8);
            auto* ready = new QLabel(QStringLiteral("✓ ") + tr("Ready"));
            ready->setObjectName(QStringLiteral("modelReady"));
            QPalette palette = ready->palette();
            palette.setColor(QPalette::WindowText, QColor(52, 168, 83));
            ready->setPalette(palette);
            auto* remove = new QPushButton(tr("Delete"));
            remove->setObjectName(QStringLiteral("deleteModel"));
            remove->setToolTip(tr("Frees about %1 MB; dictation asks for the download again").arg(megabytes));
            connect(remove, &QPushButton::clicked, m_dictation, &DictationController::deleteModel);
            row->addWidget(ready);
            row->addWidget(remove);
        }
        break;
    case Kind::failed: {
        auto* retry = new QPushButton(tr("Retry download"));
        retry->setObjectName(QStringLiteral("retryDownload"));
        connect(retry, &QPushButton::clicked, m_dictation, &DictationController::downloadModel);
        row->addWidget(retry);
        break;
    }
    }
    m_modelControl = control;
    m_modelLayout->addWidget(control);
}

} // namespace tolvan
