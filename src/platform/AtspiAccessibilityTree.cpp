// libatspi's headers first: GLib's declarations must not meet Qt's keyword
// macros.
#include <atspi/atspi.h>

#include "platform/AtspiAccessibilityTree.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvan {

namespace {

using Clock = std::chrono::steady_clock;

QString text(gchar* owned)
{
    if (!owned)
        return {};
    // Broken UTF-8 from another application gains replacement characters.
    QString result = QString::fromUtf8(owned);
    g_free(owned);
    return result;
}

} // namespace

struct AtspiAccessibilityTree::Private {
    std::chrono::milliseconds defaultTimeout;
    std::mutex mutex;
    std::condition_variable wake;
    struct Task {
        std::packaged_task<void()> work;
        std::chrono::milliseconds timeout;
    };
    std::deque<Task> tasks;
    bool stopping = false;
    std::thread worker;
    std::thread::id workerId;
    // Handles let go of since the last task (any thread, under the mutex).
    std::vector<Handle> forgotten;

    // The worker's own, touched only there.
    GMainContext* context = nullptr;
    bool ready = false;
    std::chrono::milliseconds timeout{0}; // the running visit's
    std::vector<AtspiAccessible*> nodes;
    std::map<Handle, AtspiAccessible*> kept; // each holds a reference
    Handle nextHandle = 1;
    bool stalled = false;
    int calls = 0;

    void run();
    void start();
    Node keep(AtspiAccessible* accessible)
    {
        nodes.push_back(accessible);
        return Node(nodes.size());
    }
    AtspiAccessible* at(Node node) const
    {
        return node >= 1 && node <= nodes.size() ? nodes[size_t(node - 1)] : nullptr;
    }
    void release()
    {
        for (AtspiAccessible* a : nodes)
            g_object_unref(a);
        nodes.clear();
    }
    // Drops the kept elements let go of meanwhile; the worker, mutex held.
    void dropForgotten()
    {
        for (const Handle h : forgotten) {
            if (const auto it = kept.find(h); it != kept.end()) {
                g_object_unref(it->second);
                kept.erase(it);
            }
        }
        forgotten.clear();
    }
    // Whether a call may be made: the bus is there and nothing hung yet.
    bool open() const { return ready && !stalled; }
    // After a call: an error that took about the whole time-out is one.
    void after(Clock::time_point started, GError* error)
    {
        ++calls;
        const auto took = Clock::now() - started;
        if (took >= timeout * 4 / 5)
            stalled = true;
        if (error)
            g_error_free(error);
    }
    // The element's component, for point and extent questions.
    AtspiComponent* component(Node node)
    {
        AtspiAccessible* a = at(node);
        if (!a || !open())
            return nullptr;
        const Clock::time_point started = Clock::now();
        AtspiComponent* c = atspi_accessible_get_component_iface(a);
        after(started, nullptr);
        return c;
    }
};

void AtspiAccessibilityTree::Private::start()
{
    if (worker.joinable())
        return;
    worker = std::thread([this] { run(); });
    workerId = worker.get_id();
}

void AtspiAccessibilityTree::Private::run()
{
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // 0: connected now, 1: already connected; anything else: no bus, and
    // then nothing of libatspi may be called (it aborts without a bus).
    const int state = atspi_init();
    ready = state == 0 || state == 1;
    if (ready)
        atspi_set_main_context(context);
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty())
                break;
            task = std::move(tasks.front());
            tasks.pop_front();
            dropForgotten();
        }
        stalled = false;
        calls = 0;
        if (ready && task.timeout != timeout)
            atspi_set_timeout(int(task.timeout.count()), -1);
        timeout = task.timeout;
        task.work();
        release();
        // Signals the bus sent meanwhile are handled here, never elsewhere.
        while (g_main_context_iteration(context, FALSE)) {
        }
    }
    {
        std::lock_guard lock(mutex);
        dropForgotten();
    }
    for (const auto& [handle, a] : kept)
        g_object_unref(a);
    kept.clear();
    g_main_context_pop_thread_default(context);
}

AtspiAccessibilityTree::AtspiAccessibilityTree(std::chrono::milliseconds timeout) : d(std::make_unique<Private>())
{
    d->defaultTimeout = timeout;
}

AtspiAccessibilityTree::~AtspiAccessibilityTree()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    if (d->worker.joinable())
        d->worker.join();
}

void AtspiAccessibilityTree::visit(const std::function<void()>& work)
{
    visit(work, d->defaultTimeout);
}

void AtspiAccessibilityTree::visit(const std::function<void()>& work, std::chrono::milliseconds timeout)
{
    std::future<void> done;
    {
        std::lock_guard lock(d->mutex);
        if (d->worker.joinable() && std::this_thread::get_id() == d->workerId) {
            // Already on the tree's thread: a visit inside a visit.
            work();
            return;
        }
        if (d->stopping)
            return;
        d->start();
        std::packaged_task<void()> task(work);
        done = task.get_future();
        d->tasks.push_back({std::move(task), timeout});
    }
    d->wake.notify_one();
    done.wait();
}

bool AtspiAccessibilityTree::available()
{
    bool ready = false;
    visit([&] { ready = d->ready; });
    return ready;
}

std::optional<AccessibilityTree::Node> AtspiAccessibilityTree::application(qint32 pid)
{
    if (!d->open())
        return std::nullopt;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return std::nullopt;
    GError* error = nullptr;
    Clock::time_point started = Clock::now();
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    d->after(started, error);
    std::optional<Node> found;
    for (gint i = 0; i < count && !found && d->open(); ++i) {
        error = nullptr;
        started = Clock::now();
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        d->after(started, error);
        if (!app)
            continue;
        error = nullptr;
        started = Clock::now();
        const guint owner = atspi_accessible_get_process_id(app, &error);
        const bool failed = error != nullptr;
        d->after(started, error);
        if (!failed && qint64(owner) == pid)
            found = d->keep(app);
        else
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

QList<AccessibilityTree::Node> AtspiAccessibilityTree::children(Node node)
{
    QList<Node> result;
    AtspiAccessible* a = d->at(node);
    if (!a || !d->open())
        return result;
    GError* error = nullptr;
    Clock::time_point started = Clock::now();
    const gint count = atspi_accessible_get_child_count(a, &error);
    d->after(started, error);
    for (gint i = 0; i < count && i < 256 && d->open(); ++i) {
        error = nullptr;
        started = Clock::now();
        AtspiAccessible* child = atspi_accessible_get_child_at_index(a, i, &error);
        d->after(started, error);
        if (child)
            result.append(d->keep(child));
    }
    return result;
}

std::optional<AccessibilityTree::Node> AtspiAccessibilityTree::childAt(Node node, QPoint pixel)
{
    AtspiComponent* c = d->component(node);
    if (!c)
        return std::nullopt;
    std::optional<Node> result;
    if (d->open()) {
        GError* error = nullptr;
        const Clock::time_point started = Clock::now();
        AtspiAccessible* child =
            atspi_component_get_accessible_at_point(c, pixel.x(), pixel.y(), ATSPI_COORD_TYPE_SCREEN, &error);
        d->after(started, error);
        if (child)
            result = d->keep(child);
    }
    g_object_unref(c);
    return result;
}

std::optional<AccessibilityTree::Node> AtspiAccessibilityTree::parent(Node node)
{
    AtspiAccessible* a = d->at(node);
    if (!a || !d->open())
        return std::nullopt;
    GError* error = nullptr;
    const Clock::time_point started = Clock::now();
    AtspiAccessible* up = atspi_accessible_get_parent(a, &error);
    d->after(started, error);
    if (!up)
        return std::nullopt;
    return d->keep(up);
}

std::optional<QString> AtspiAccessibilityTree::role(Node node)
{
    AtspiAccessible* a = d->at(node);
    if (!a || !d->open())
        return std::nullopt;
    GError* error = nullptr;
    const Clock::time_point started = Clock::now();
    const AtspiRole role = atspi_accessible_get_role(a, &error);
    const bool failed = error != nullptr;
    d->after(started, error);
    if (failed)
        return std::nullopt;
    return text(atspi_role_get_name(role));
}

AccessibilityTree::States AtspiAccessibilityTree::states(Node node)
{
    States result;
    AtspiAccessible* a = d->at(node);
    if (!a || !d->open())
        return result;
    const Clock::time_point started = Clock::now();
    AtspiStateSet* set = atspi_accessible_get_state_set(a);
    d->after(started, nullptr);
    if (!set)
        return result;
    result.editable = atspi_state_set_contains(set, ATSPI_STATE_EDITABLE);
    result.singleLine = atspi_state_set_contains(set, ATSPI_STATE_SINGLE_LINE);
    result.vertical = atspi_state_set_contains(set, ATSPI_STATE_VERTICAL);
    result.horizontal = atspi_state_set_contains(set, ATSPI_STATE_HORIZONTAL);
    g_object_unref(set);
    return result;
}

std::optional<QRect> AtspiAccessibilityTree::extents(Node node)
{
    AtspiComponent* c = d->component(node);
    if (!c)
        return std::nullopt;
    std::optional<QRect> result;
    if (d->open()) {
        GError* error = nullptr;
        const Clock::time_point started = Clock::now();
        AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, &error);
        const bool failed = error != nullptr;
        d->after(started, error);
        // GTK 3 answers the smallest int for a place it does not know (a
        // scrolled viewport, a hidden scroll bar): no extents at all.
        constexpr gint unknown = G_MININT32;
        if (r && !failed && r->width >= 0 && r->height >= 0 && r->x != unknown && r->y != unknown)
            result = QRect(r->x, r->y, r->width, r->height);
        g_free(r);
    }
    g_object_unref(c);
    return result;
}

AccessibilityTree::Texts AtspiAccessibilityTree::texts(Node node)
{
    Texts result;
    AtspiAccessible* a = d->at(node);
    const auto read = [&](auto call) -> QString {
        if (!d->open())
            return {};
        GError* error = nullptr;
        const Clock::time_point started = Clock::now();
        gchar* value = call(&error);
        d->after(started, error);
        return text(value);
    };
    if (!a)
        return result;
    result.name = read([a](GError** e) { return atspi_accessible_get_name(a, e); });
    result.description = read([a](GError** e) { return atspi_accessible_get_description(a, e); });
    result.accessibleId = read([a](GError** e) { return atspi_accessible_get_accessible_id(a, e); });
    if (d->open()) {
        GError* error = nullptr;
        const Clock::time_point started = Clock::now();
        GHashTable* attributes = atspi_accessible_get_attributes(a, &error);
        d->after(started, error);
        if (attributes) {
            GHashTableIter it;
            gpointer key = nullptr, value = nullptr;
            g_hash_table_iter_init(&it, attributes);
            while (g_hash_table_iter_next(&it, &key, &value))
                result.attributes.insert(QString::fromUtf8(static_cast<const char*>(key)),
                                         QString::fromUtf8(static_cast<const char*>(value)));
            g_hash_table_unref(attributes);
        }
    }
    return result;
}

std::optional<AccessibilityTree::Value> AtspiAccessibilityTree::value(Node node)
{
    AtspiAccessible* a = d->at(node);
    if (!a || !d->open())
        return std::nullopt;
    Clock::time_point started = Clock::now();
    AtspiValue* v = atspi_accessible_get_value_iface(a);
    d->after(started, nullptr);
    if (!v)
        return std::nullopt;
    Value result;
    bool failed = false;
    const auto read = [&](auto call) {
        if (failed || !d->open()) {
            failed = true;
            return 0.0;
        }
        GError* error = nullptr;
        started = Clock::now();
        const double number = call(&error);
        failed = error != nullptr;
        d->after(started, error);
        return number;
    };
    result.current = read([v](GError** e) { return atspi_value_get_current_value(v, e); });
    result.minimum = read([v](GError** e) { return atspi_value_get_minimum_value(v, e); });
    result.maximum = read([v](GError** e) { return atspi_value_get_maximum_value(v, e); });
    g_object_unref(v);
    if (failed)
        return std::nullopt;
    return result;
}

AccessibilityTree::Handle AtspiAccessibilityTree::hold(Node node)
{
    AtspiAccessible* a = d->at(node);
    if (!a)
        return 0;
    const Handle handle = d->nextHandle++;
    d->kept.emplace(handle, static_cast<AtspiAccessible*>(g_object_ref(a)));
    return handle;
}

std::optional<AccessibilityTree::Node> AtspiAccessibilityTree::held(Handle handle)
{
    const auto it = d->kept.find(handle);
    if (it == d->kept.end())
        return std::nullopt;
    return d->keep(static_cast<AtspiAccessible*>(g_object_ref(it->second)));
}

void AtspiAccessibilityTree::forget(Handle handle)
{
    if (!handle)
        return;
    std::lock_guard lock(d->mutex);
    d->forgotten.push_back(handle);
}

bool AtspiAccessibilityTree::stalled() const
{
    return d->stalled;
}

int AtspiAccessibilityTree::calls() const
{
    return d->calls;
}

} // namespace tolvan
