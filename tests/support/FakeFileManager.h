#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tolvan::test {

// A file manager of the test's own on the session bus (in the desktop
// session a private one): it notes the items it is asked to show. It holds
// the file manager's name and object path while it lives.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager();
    ~FakeFileManager() override;

    // Whether it took both the name and the path on the bus.
    bool registered() const { return m_registered; }

    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    bool m_registered = false;
};

} // namespace tolvan::test
