#include "capture/ElementProbe.h"

#include "core/Log.h"
#include "platform/DesktopApps.h"
#include "platform/ScriptableBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThreadPool>

namespace tolvan::ElementProbe {

namespace {

// Descending through nested children ends here whatever the tree says.
constexpr int maxDepth = 32;
// hasPage() looks at no more elements than this.
constexpr int maxPageSearch = 400;
constexpr int maxNameLength = 80;

bool holds(const QRect& r, QPoint p)
{
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

bool holds(const QRectF& r, QPointF p)
{
    return p.x() >= r.x() && p.x() < r.right() && p.y() >= r.y() && p.y() < r.bottom();
}

QString camel(const QString& role)
{
    QString result = QStringLiteral("AX");
    for (const QString& part : role.split(QRegularExpression(QStringLiteral("[\\s_-]+")), Qt::SkipEmptyParts))
        result += part.left(1).toUpper() + part.mid(1);
    return result;
}

} // namespace

const QSet<QString>& skipped()
{
    static const QSet<QString> roles{
        QStringLiteral("AXApplication"), QStringLiteral("AXWindow"),     QStringLiteral("AXWebArea"),
        QStringLiteral("AXScrollArea"),  QStringLiteral("AXMenuBar"),    QStringLiteral("AXSplitGroup"),
        QStringLiteral("AXLayoutArea"),
    };
    return roles;
}

const QSet<QString>& controls()
{
    static const QSet<QString> roles{
        QStringLiteral("AXButton"),      QStringLiteral("AXLink"),       QStringLiteral("AXTextField"),
        QStringLiteral("AXTextArea"),    QStringLiteral("AXCheckBox"),   QStringLiteral("AXRadioButton"),
        QStringLiteral("AXPopUpButton"), QStringLiteral("AXComboBox"),   QStringLiteral("AXMenuItem"),
        QStringLiteral("AXMenuButton"),  QStringLiteral("AXSlider"),     QStringLiteral("AXTab"),
        QStringLiteral("AXImage"),       QStringLiteral("AXHeading"),    QStringLiteral("AXSwitch"),
    };
    return roles;
}

bool needsStates(const QString& role)
{
    return role == u"text" || role == u"combo box";
}

QString axRole(const QString& role, const AccessibilityTree::States& states)
{
    static const QHash<QString, QString> named{
        {QStringLiteral("frame"), QStringLiteral("AXWindow")},
        {QStringLiteral("window"), QStringLiteral("AXWindow")},
        {QStringLiteral("dialog"), QStringLiteral("AXWindow")},
        {QStringLiteral("file chooser"), QStringLiteral("AXWindow")},
        {QStringLiteral("document web"), QStringLiteral("AXWebArea")},
        {QStringLiteral("document frame"), QStringLiteral("AXWebArea")},
        {QStringLiteral("scroll pane"), QStringLiteral("AXScrollArea")},
        {QStringLiteral("viewport"), QStringLiteral("AXScrollArea")},
        {QStringLiteral("split pane"), QStringLiteral("AXSplitGroup")},
        {QStringLiteral("layered pane"), QStringLiteral("AXLayoutArea")},
        {QStringLiteral("push button"), QStringLiteral("AXButton")},
        {QStringLiteral("toggle button"), QStringLiteral("AXButton")},
        {QStringLiteral("entry"), QStringLiteral("AXTextField")},
        {QStringLiteral("password text"), QStringLiteral("AXTextField")},
        {QStringLiteral("menu item"), QStringLiteral("AXMenuItem")},
        {QStringLiteral("check menu item"), QStringLiteral("AXMenuItem")},
        {QStringLiteral("radio menu item"), QStringLiteral("AXMenuItem")},
        {QStringLiteral("page tab"), QStringLiteral("AXTab")},
        {QStringLiteral("icon"), QStringLiteral("AXImage")},
        {QStringLiteral("label"), QStringLiteral("AXStaticText")},
    };
    if (role.isEmpty())
        return {};
    if (role == u"text")
        return states.singleLine ? QStringLiteral("AXTextField") : QStringLiteral("AXTextArea");
    if (role == u"combo box")
        return states.editable ? QStringLiteral("AXComboBox") : QStringLiteral("AXPopUpButton");
    if (const auto it = named.constFind(role); it != named.constEnd())
        return *it;
    return camel(role);
}

QString words(const QString& axRole)
{
    const QString bare = axRole.startsWith(u"AX") ? axRole.mid(2) : axRole;
    QString result;
    for (const QChar c : bare) {
        if (c.isUpper() && !result.isEmpty())
            result += u' ';
        result += c.toLower();
    }
    return result;
}

ElementInfo info(const AccessibilityTree::Texts& texts, const QString& axRole)
{
    ElementInfo element;
    element.role = words(axRole);
    QString name = !texts.name.isEmpty() ? texts.name : texts.description;
    name.replace(u'\n', u' ').replace(u'"', u'\'');
    element.name = name.left(maxNameLength);
    if (const auto id = texts.attributes.constFind(QStringLiteral("id")); id != texts.attributes.constEnd())
        element.id = *id;
    else if (!texts.accessibleId.startsWith(u"_NS:"))
        element.id = texts.accessibleId;
    if (const auto c = texts.attributes.constFind(QStringLiteral("class")); c != texts.attributes.constEnd())
        element.classes = c->split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(u' ');
    return element;
}

std::optional<qint32> owner(QPointF global, const WindowSnap::Desktop& desktop)
{
    for (const WindowList::Window& w : desktop.windows) {
        // This program's windows, the overlay first of all, are seen through.
        if ((w.pid && *w.pid == desktop.own.pid) || desktop.own.panels.contains(w.id))
            continue;
        if (!w.bounds || !holds(desktop.screens.toPoints(*w.bounds), global))
            continue;
        const int layer = WindowSnap::layer(w);
        if (layer == WindowSnap::Layer::normal && w.pid)
            return w.pid;
        // A panel or dock in front hides what lies behind it.
        if (layer == WindowSnap::Layer::dock || layer == WindowSnap::Layer::status)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ElementChain> chain(QPointF global, AccessibilityTree& tree, const WindowSnap::Desktop& desktop)
{
    const std::optional<qint32> pid = owner(global, desktop);
    if (!pid)
        return std::nullopt;
    const QPoint pixel = desktop.screens.toPixels(global);
    ElementChain result;
    QList<QString> roles; // the kept elements' AX roles
    tree.visit([&] {
        const std::optional<AccessibilityTree::Node> app = tree.application(*pid);
        if (!app)
            return;
        // The application's window under the point, then ever deeper
        // children while one comes back.
        std::optional<AccessibilityTree::Node> at;
        for (const AccessibilityTree::Node window : tree.children(*app)) {
            if (tree.stalled())
                return;
            const std::optional<QRect> extents = tree.extents(window);
            if (extents && holds(*extents, pixel)) {
                at = window;
                break;
            }
        }
        for (int depth = 0; at && depth < maxDepth && !tree.stalled(); ++depth) {
            const std::optional<AccessibilityTree::Node> child = tree.childAt(*at, pixel);
            if (!child)
                break;
            at = child;
        }
        // Outwards from the innermost element.
        std::optional<QRectF> lastKept;
        for (int looked = 0; at && looked < maxElements && !tree.stalled(); ++looked) {
            const AccessibilityTree::Node e = *at;
            const QString atspi = tree.role(e).value_or(QString());
            const AccessibilityTree::States states = needsStates(atspi) ? tree.states(e) : AccessibilityTree::States{};
            const QString role = axRole(atspi, states);
            if (role == u"AXWindow" || role == u"AXApplication")
                break;
            if (!skipped().contains(role) && !tree.stalled()) {
                const std::optional<QRect> extents = tree.extents(e);
                const std::optional<QRectF> frame =
                    extents ? std::optional(desktop.screens.toPoints(*extents)) : std::nullopt;
                if (frame && frame->width() >= minimumSide && frame->height() >= minimumSide && frame != lastKept
                    && !tree.stalled()) {
                    const AccessibilityTree::Texts texts = tree.texts(e);
                    result.elements.append({*frame, info(texts, role)});
                    roles.append(role);
                    lastKept = frame;
                }
            }
            at = tree.parent(e);
        }
    });
    if (result.elements.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < result.elements.size(); ++i) {
        const ElementInfo& e = result.elements[i].info;
        if (controls().contains(roles[i]) || !e.id.isEmpty() || !e.name.isEmpty()) {
            result.start = int(i);
            break;
        }
    }
    return result;
}

namespace {

class TreeChainSource final : public ElementChainSource {
public:
    TreeChainSource(std::shared_ptr<AccessibilityTree> tree, WindowSnap::Desktop desktop)
        : m_tree(std::move(tree))
        , m_desktop(std::move(desktop))
    {
    }
    std::optional<ElementChain> chain(QPointF global) override
    {
        return m_tree ? ElementProbe::chain(global, *m_tree, m_desktop) : std::nullopt;
    }

private:
    std::shared_ptr<AccessibilityTree> m_tree;
    const WindowSnap::Desktop m_desktop;
};

std::optional<QString> procExeDir(qint32 pid)
{
    const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString target = exe.symLinkTarget();
    if (target.isEmpty())
        return std::nullopt;
    return QFileInfo(target).absolutePath();
}

const QSet<QString>& browserIds()
{
    static const QSet<QString> ids = [] {
        QSet<QString> all = ScriptableBrowser::scriptableIDs();
        all.insert(QStringLiteral("com.operasoftware.Opera"));
        all.insert(QStringLiteral("opera"));
        all.insert(QStringLiteral("Opera"));
        return all;
    }();
    return ids;
}

} // namespace

std::shared_ptr<ElementChainSource> source(std::shared_ptr<AccessibilityTree> tree, WindowSnap::Desktop desktop)
{
    return std::make_shared<TreeChainSource>(std::move(tree), std::move(desktop));
}

App appOf(const WindowList::Window& window, const DesktopApps& apps)
{
    App app;
    app.pid = window.pid.value_or(0);
    const std::optional<DesktopApps::Entry> entry = apps.forWindowClass(window.instance, window.windowClass);
    if (entry)
        app.ids.append(entry->id);
    for (const QString& id : {window.windowClass, window.instance})
        if (!id.isEmpty())
            app.ids.append(id);
    app.name = entry && !entry->name.isEmpty() ? entry->name : window.windowClass;
    return app;
}

bool hasPage(AccessibilityTree& tree, qint32 pid)
{
    bool found = false;
    tree.visit([&] {
        const std::optional<AccessibilityTree::Node> app = tree.application(pid);
        if (!app)
            return;
        QList<AccessibilityTree::Node> queue{*app};
        for (int looked = 0; !queue.isEmpty() && looked < maxPageSearch && !tree.stalled(); ++looked) {
            const AccessibilityTree::Node node = queue.takeFirst();
            const QString role = tree.role(node).value_or(QString());
            if (axRole(role) == u"AXWebArea") {
                found = true;
                return;
            }
            queue.append(tree.children(node));
        }
    });
    return found;
}

struct Preparer::Checks {
    QThreadPool pool;
};

Preparer::Preparer(std::shared_ptr<AccessibilityTree> tree, qint32 ownPid, ExeDir exeDir)
    : m_tree(std::move(tree))
    , m_ownPid(ownPid)
    , m_exeDir(exeDir ? std::move(exeDir) : ExeDir(procExeDir))
    , m_checks(std::make_unique<Checks>())
{
    m_checks->pool.setMaxThreadCount(1);
}

Preparer::~Preparer()
{
    m_checks->pool.waitForDone();
}

void Preparer::settle()
{
    m_checks->pool.waitForDone();
}

bool Preparer::qualifies(const App& app) const
{
    if (const std::optional<QString> dir = m_exeDir(app.pid)) {
        const QDir folder(*dir);
        // Electron keeps its resources beside the executable, the
        // application's code packed or in a folder.
        if (folder.exists(QStringLiteral("resources.pak"))
            && (QFileInfo(folder.filePath(QStringLiteral("resources/app.asar"))).isFile()
                || QFileInfo(folder.filePath(QStringLiteral("resources/app"))).isDir()
                || QFileInfo(folder.filePath(QStringLiteral("app"))).isDir()))
            return true;
    }
    for (const QString& id : app.ids)
        if (browserIds().contains(id))
            return true;
    return false;
}

void Preparer::prepare(const App& app, bool trusted)
{
    if (!trusted || app.pid <= 0 || app.pid == m_ownPid || m_prepared.contains(app.pid))
        return;
    if (!qualifies(app))
        return;
    // Every process is looked at once, whatever comes of it.
    m_prepared.insert(app.pid);
    if (!m_tree)
        return;
    const std::shared_ptr<AccessibilityTree> tree = m_tree;
    const qint32 pid = app.pid;
    const QString name = app.name.isEmpty() ? QStringLiteral("an app") : app.name;
    m_checks->pool.start([tree, pid, name] {
        if (!hasPage(*tree, pid))
            Log::write(Log::Level::info, Log::Category::capture,
                       QStringLiteral("element probe: no page tree in %1 — start it with "
                                      "--force-renderer-accessibility")
                           .arg(name));
    });
}

} // namespace tolvan::ElementProbe
