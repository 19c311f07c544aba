#include "session/PathText.h"

namespace tolvan::PathText {
namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool continuesName(QChar c)
{
    return c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_';
}

} // namespace

QString replaced(const QString& text, const QString& from, const QString& to)
{
    const QString old = withoutTrailingSlash(from);
    if (old.isEmpty() || old == u"/")
        return text;
    const QString replacement = withoutTrailingSlash(to);
    QString out;
    qsizetype done = 0;
    qsizetype at = text.indexOf(old, 0, Qt::CaseSensitive);
    while (at >= 0) {
        const qsizetype end = at + old.size();
        if (end == text.size() || !continuesName(text.at(end))) {
            out += QStringView(text).sliced(done, at - done);
            out += replacement;
            done = end;
            at = text.indexOf(old, end, Qt::CaseSensitive);
        } else {
            at = text.indexOf(old, at + 1, Qt::CaseSensitive);
        }
    }
    if (done == 0)
        return text;
    out += QStringView(text).sliced(done);
    return out;
}

} // namespace tolvan::PathText
