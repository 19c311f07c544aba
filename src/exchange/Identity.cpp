#include "exchange/Identity.h"

#include "exchange/Crypto.h"
#include "exchange/DeviceKeys.h"

namespace tolvan {

std::optional<Identity> Identity::current()
{
    return DeviceKeys::shared().identity();
}

QString Identity::fingerprint(QByteArrayView bytes)
{
    const QByteArray digest = Crypto::sha256(bytes);
    if (digest.size() < 10)
        return {};
    const QString digits = QString::fromLatin1(digest.first(10).toHex().toUpper());
    QString text;
    for (qsizetype i = 0; i < digits.size(); i += 4) {
        if (!text.isEmpty())
            text += u' ';
        text += digits.mid(i, 4);
    }
    return text;
}

} // namespace tolvan
