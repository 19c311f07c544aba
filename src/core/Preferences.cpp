#include "core/Preferences.h"

#include "core/AppLanguage.h"
#include "core/Log.h"
#include "platform/XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvan {
namespace {

using Setting = Preferences::Setting;

const QString kInterfaceLanguagesKey = QStringLiteral("interfaceLanguages");
constexpr qsizetype kMaxRecentProjects = 6;

// Each derived value beside one stored setting it is computed from, grouped
// by the derived value in the order of the enumeration.
constexpr std::pair<Setting, Setting> kDerivations[] = {
    {Setting::mode, Setting::modeRaw},
    {Setting::chatOutput, Setting::chatOutputRaw},
    {Setting::deleteKey, Setting::deleteKeyRaw},
    {Setting::pinnedArea, Setting::pinnedAreaRaw},
    {Setting::projectURL, Setting::projectPath},
    {Setting::trigger, Setting::triggerKeyRaw},
    {Setting::trigger, Setting::triggerIsDoubleTap},
    {Setting::deleteTrigger, Setting::deleteKeyRaw},
    {Setting::deleteTrigger, Setting::deleteIsDoubleTap},
    {Setting::deleteTrigger, Setting::triggerKeyRaw},
    {Setting::deleteTrigger, Setting::triggerIsDoubleTap},
    {Setting::noteHotKey, Setting::noteHotKeyRaw},
    {Setting::sendsToChat, Setting::modeRaw},
    {Setting::sendsToChat, Setting::agentRaw},
    {Setting::displayName, Setting::reviewerName},
    {Setting::recentProjects, Setting::recentProjectsRaw},
    {Setting::chatPicture, Setting::modeRaw},
    {Setting::chatPicture, Setting::agentRaw},
    {Setting::chatPicture, Setting::chatOutputRaw},
    {Setting::multiRegion, Setting::modeRaw},
    {Setting::multiRegion, Setting::agentRaw},
    {Setting::multiRegion, Setting::projectPath},
    {Setting::multiRegion, Setting::chatOutputRaw},
    {Setting::copiesToClipboard, Setting::modeRaw},
    {Setting::copiesToClipboard, Setting::copyToClipboard},
    {Setting::hidesSecrets, Setting::modeRaw},
    {Setting::hidesSecrets, Setting::redactSecrets},
    {Setting::hidesSecrets, Setting::reviewRedactSecrets},
    {Setting::sessionsRoot, Setting::modeRaw},
    {Setting::sessionsRoot, Setting::agentRaw},
    {Setting::sessionsRoot, Setting::projectPath},
    {Setting::sessionsRoot, Setting::saveDirectoryPath},
};

void logSettings(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::settings, message);
}

// The whole text as a number of type T: for int64 an optional "-" and
// decimal digits, for double also a fraction and an exponent. No blanks, no
// "+", no trailing text, nothing out of range.
template <typename T>
std::optional<T> parseNumber(QStringView text)
{
    std::array<char, 64> buffer{};
    if (text.isEmpty() || std::size_t(text.size()) > buffer.size())
        return std::nullopt;
    const std::size_t length = std::size_t(text.size());
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = text[qsizetype(i)].unicode();
        if (c > 0x7f) // no number we accept has anything but ASCII
            return std::nullopt;
        buffer[i] = char(c);
    }
    T value{};
    const auto [end, error] = std::from_chars(buffer.data(), buffer.data() + length, value);
    if (error != std::errc() || end != buffer.data() + length)
        return std::nullopt;
    return value;
}

// The shortest text that reads back as the same double, with ".0" on whole
// numbers so the stored text always looks like a decimal: 120.0, 0.5, 1e+21.
QString shortestDecimal(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

struct Account {
    QString fullName; // the first field of GECOS
    QString loginName;
};

Account currentAccount()
{
    Account account;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found) {
        account.fullName = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "").section(u',', 0, 0);
        account.loginName = QString::fromLocal8Bit(found->pw_name ? found->pw_name : "");
    }
    if (account.loginName.isEmpty())
        account.loginName = qEnvironmentVariable("USER");
    return account;
}

// Which file a path names, and of what age: a file replaced by a new one
// (QSettings writes a new file and renames it over the old) has a new inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

} // namespace

Preferences& Preferences::shared()
{
    // Kept for the life of the process, like the program's other services.
    static Preferences* store = new Preferences(XdgPaths::configDir() + QStringLiteral("/Tolvan.conf"));
    return *store;
}

Preferences::Preferences(const QString& iniPath, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
    , m_defaultSaveDirectory(XdgPaths::picturesDir() + QStringLiteral("/Tolvan"))
    , m_defaultDictationLanguage(preferredLanguage().startsWith(u"ru") ? QStringLiteral("ru")
                                                                       : QStringLiteral("en"))
{
    // QSettings reads its file at the first access: read it now, so that a
    // file it cannot read whole is told here, once. Whatever lines could be
    // read still count; the rest is lost already.
    (void)m_settings->allKeys();
    if (m_settings->status() == QSettings::FormatError) {
        m_unreadable = true;
        Log::write(Log::Level::error, Log::Category::settings,
                   QStringLiteral("settings file unreadable, written anew with the next change: ")
                       + Log::shortPath(iniPath));
    }
}

Preferences::~Preferences() = default;

QString Preferences::fileName() const
{
    return m_settings->fileName();
}

#define TOLVAN_DEFINE_PREFERENCE(property, setter, key, Type, fallback)                                 \
    Preferences::Type Preferences::property() const { return read##Type(QStringLiteral(key), fallback); } \
    void Preferences::setter(const Type& value) { write(Setting::property, QVariant::fromValue(value)); }
TOLVAN_PREFERENCES(TOLVAN_DEFINE_PREFERENCE)
#undef TOLVAN_DEFINE_PREFERENCE

QString Preferences::key(Setting setting)
{
    switch (setting) {
#define TOLVAN_PREFERENCE_KEY(property, setter, key, Type, fallback)                                    \
    case Setting::property: return QStringLiteral(key);
        TOLVAN_PREFERENCES(TOLVAN_PREFERENCE_KEY)
#undef TOLVAN_PREFERENCE_KEY
    case Setting::interfaceLanguages: return kInterfaceLanguagesKey;
    default: return QString();
    }
}

const SettingNotifier& Preferences::notifier(Setting setting) const
{
    return m_notifiers[std::size_t(setting)];
}

void Preferences::notify(Setting setting)
{
    emit m_notifiers[std::size_t(setting)].changed();
    for (const auto& [derived, source] : kDerivations)
        if (source == setting)
            emit m_notifiers[std::size_t(derived)].changed();
    emit changed(setting);
}

bool Preferences::readBool(const QString& key, bool fallback) const
{
    const QVariant value = m_settings->value(key);
    // A value written by this process is held as written until the file is
    // read again; one read from the file is text.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return fallback;
    const QString text = value.toString();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return fallback;
}

qint64 Preferences::readInt(const QString& key, qint64 fallback) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    if (value.typeId() != QMetaType::QString)
        return fallback;
    return parseNumber<qint64>(value.toString()).value_or(fallback);
}

QString Preferences::readString(const QString& key, const QString& fallback) const
{
    const QVariant value = m_settings->value(key);
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString();
    // An unquoted value with commas, as a hand-edited file may hold: the
    // INI reader splits it, the setting wants the text.
    case QMetaType::QStringList: return value.toStringList().join(u',');
    default: return fallback;
    }
}

void Preferences::write(Setting setting, const QVariant& value)
{
    m_settings->setValue(key(setting), value);
    save();
    notify(setting);
}

void Preferences::save()
{
    // Written through at once (atomically, by QSettings): a crash must not
    // lose a setting the user just changed. A file that cannot be written
    // keeps the value for this run only; the log says so.
    const QString path = m_settings->fileName();
    const std::optional<FileIdentity> before = m_unreadable ? identity(path) : std::nullopt;
    m_settings->sync();
    if (m_unreadable) {
        // The unreadable file's error stays on the QSettings that read it,
        // so the outcome shows on the disk instead: a saved file is a new
        // one, the whole of it written from what could be read and the
        // change. From then on a QSettings of that new file takes over.
        const std::optional<FileIdentity> after = identity(path);
        if (after && after != before) {
            m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
            m_unreadable = false;
        }
    }
    if (m_unreadable || m_settings->status() != QSettings::NoError)
        Log::write(Log::Level::error, Log::Category::settings,
                   QStringLiteral("settings not saved: ") + Log::shortPath(path));
}

AppMode Preferences::mode() const
{
    return modeRaw() == u"review" ? AppMode::review : AppMode::build;
}

void Preferences::setMode(AppMode mode)
{
    if (mode == this->mode())
        return;
    setModeRaw(toString(mode));
    if (mode == AppMode::review)
        setReviewUsed(true);
    logSettings(QStringLiteral("mode → ") + toString(mode));
}

ChatOutput Preferences::chatOutput() const
{
    return fromString<ChatOutput>(chatOutputRaw()).value_or(ChatOutput::textOnImage);
}

void Preferences::setChatOutput(ChatOutput output)
{
    setChatOutputRaw(toString(output));
    logSettings(QStringLiteral("chat output → ") + toString(output));
}

std::optional<ModifierKey> Preferences::deleteKey() const
{
    return fromString<ModifierKey>(deleteKeyRaw());
}

void Preferences::setDeleteKey(std::optional<ModifierKey> key)
{
    setDeleteKeyRaw(key ? toString(*key) : QString());
}

std::optional<QRectF> Preferences::pinnedArea() const
{
    return parsePinnedArea(pinnedAreaRaw());
}

void Preferences::setPinnedArea(const std::optional<QRectF>& area)
{
    setPinnedAreaRaw(area ? pinnedAreaText(*area) : QString());
}

HotKeyChoice Preferences::noteHotKey() const
{
    return fromString<HotKeyChoice>(noteHotKeyRaw()).value_or(HotKeyChoice::optionCommandN);
}

std::optional<QString> Preferences::projectURL() const
{
    QString path = projectPath();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

Trigger Preferences::trigger() const
{
    const ModifierKey key = fromString<ModifierKey>(triggerKeyRaw()).value_or(ModifierKey::rightCommand);
    return triggerIsDoubleTap() ? Trigger::doubleTap(key) : Trigger::singleTap(key);
}

std::optional<Trigger> Preferences::deleteTrigger() const
{
    const std::optional<ModifierKey> key = deleteKey();
    if (!key || *key == trigger().key)
        return std::nullopt;
    return deleteIsDoubleTap() ? Trigger::doubleTap(*key) : Trigger::singleTap(*key);
}

bool Preferences::sendsToChat() const
{
    if (mode() == AppMode::review)
        return false;
    return agentRaw() == u"chat";
}

QString Preferences::displayName() const
{
    const QString reviewer = reviewerName();
    if (!reviewer.trimmed().isEmpty())
        return reviewer.trimmed();
    const Account account = currentAccount();
    return displayNameFrom(reviewer, account.fullName, account.loginName);
}

QString Preferences::displayNameFrom(const QString& reviewerName, const QString& fullName, const QString& loginName)
{
    const QString reviewer = reviewerName.trimmed();
    if (!reviewer.isEmpty())
        return reviewer;
    const QString firstWord = fullName.simplified().section(u' ', 0, 0);
    if (!firstWord.isEmpty())
        return firstWord;
    return loginName;
}

QStringList Preferences::recentProjects() const
{
    return recentProjectsRaw().split(u'\n', Qt::SkipEmptyParts);
}

std::optional<ChatOutput> Preferences::chatPicture() const
{
    if (!sendsToChat())
        return std::nullopt;
    const ChatOutput output = chatOutput();
    if (output == ChatOutput::imageOnly)
        return std::nullopt;
    return output;
}

bool Preferences::multiRegion() const
{
    if (mode() == AppMode::review)
        return true;
    if (!sendsToChat() && projectURL())
        return true;
    return chatPicture().has_value();
}

bool Preferences::copiesToClipboard() const
{
    return mode() == AppMode::review ? false : copyToClipboard();
}

bool Preferences::hidesSecrets() const
{
    return mode() == AppMode::review ? reviewRedactSecrets() : redactSecrets();
}

QString Preferences::sessionsRoot() const
{
    if (mode() == AppMode::review)
        return XdgPaths::supportDir() + QStringLiteral("/Review/Drafts/") + currentInviteId().value_or(QStringLiteral("none"));
    if (!sendsToChat()) {
        if (const std::optional<QString> project = projectURL())
            return QDir::cleanPath(*project + QStringLiteral("/.screenshots"));
    }
    return saveDirectoryPath();
}

void Preferences::selectProject(const std::optional<QString>& path)
{
    // An empty path is no project: the store's own word for "none".
    const bool none = !path || path->isEmpty();
    setProjectPath(none ? QString() : *path);
    if (none) {
        logSettings(QStringLiteral("project → none"));
        return;
    }
    QStringList recent = recentProjects();
    recent.removeAll(*path);
    recent.prepend(*path);
    setRecentProjectsRaw(recent.mid(0, kMaxRecentProjects).join(u'\n'));
    logSettings(QStringLiteral("project → ") + Log::shortPath(*path));
}

void Preferences::rememberReviewUse()
{
    if (reviewUsed())
        return;
    const QString review = XdgPaths::supportDir() + QStringLiteral("/Review");
    if (mode() == AppMode::review || QFileInfo::exists(review + QStringLiteral("/Drafts"))
        || QFileInfo::exists(review + QStringLiteral("/Sent.json"))) {
        setReviewUsed(true);
        logSettings(QStringLiteral("review mode used before: the island's mode switch shows"));
    }
}

std::optional<QString> Preferences::currentInviteId() const
{
    if (!m_inviteIdProvider)
        return std::nullopt;
    std::optional<QString> id = m_inviteIdProvider();
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

void Preferences::setCurrentInviteIdProvider(std::function<std::optional<QString>()> provider)
{
    m_inviteIdProvider = std::move(provider);
}

QStringList Preferences::interfaceLanguages() const
{
    const QVariant value = m_settings->value(kInterfaceLanguagesKey);
    switch (value.typeId()) {
    // A list of one is written, and read back, as a plain value.
    case QMetaType::QString: return {value.toString()};
    case QMetaType::QStringList: return value.toStringList();
    default: return {};
    }
}

void Preferences::setInterfaceLanguages(const QStringList& codes)
{
    if (codes.isEmpty()) {
        m_settings->remove(kInterfaceLanguagesKey);
        save();
        notify(Setting::interfaceLanguages);
        return;
    }
    write(Setting::interfaceLanguages, codes);
}

QString Preferences::pinnedAreaText(const QRectF& area)
{
    const QRectF r = area.normalized();
    return QStringList{shortestDecimal(r.x()), shortestDecimal(r.y()), shortestDecimal(r.width()),
                       shortestDecimal(r.height())}
        .join(u',');
}

std::optional<QRectF> Preferences::parsePinnedArea(const QString& text)
{
    std::vector<double> numbers;
    for (QStringView piece : QStringView(text).split(u',', Qt::SkipEmptyParts)) {
        if (const std::optional<double> number = parseNumber<double>(piece))
            numbers.push_back(*number);
    }
    if (numbers.size() != 4)
        return std::nullopt;
    // An area that is empty or not finite cannot be captured; it would only
    // make every pinned shot fail, so it counts as no pinned area.
    for (double number : numbers)
        if (!std::isfinite(number))
            return std::nullopt;
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

} // namespace tolvan
