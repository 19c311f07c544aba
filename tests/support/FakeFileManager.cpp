#include "support/FakeFileManager.h"

#include <QDBusConnection>

namespace tolvan::test {

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString path = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

FakeFileManager::FakeFileManager()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_registered = bus.registerObject(path, this, QDBusConnection::ExportAllSlots) && bus.registerService(service);
}

FakeFileManager::~FakeFileManager()
{
    // Also after a failed test, so that the next one finds no file manager
    // it did not start.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(service);
    bus.unregisterObject(path);
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&)
{
    shown += uris;
}

} // namespace tolvan::test
