#include "core/ModifierKey.h"

#include <QCoreApplication>

namespace tolvan {

QString toString(ModifierKey key)
{
    switch (key) {
    case ModifierKey::leftControl: return QStringLiteral("leftControl");
    case ModifierKey::rightControl: return QStringLiteral("rightControl");
    case ModifierKey::leftShift: return QStringLiteral("leftShift");
    case ModifierKey::rightShift: return QStringLiteral("rightShift");
    case ModifierKey::leftCommand: return QStringLiteral("leftCommand");
    case ModifierKey::rightCommand: return QStringLiteral("rightCommand");
    case ModifierKey::leftOption: return QStringLiteral("leftOption");
    case ModifierKey::rightOption: return QStringLiteral("rightOption");
    case ModifierKey::fn: return QStringLiteral("fn");
    }
    return {};
}

template <>
std::optional<ModifierKey> fromString<ModifierKey>(QStringView text)
{
    return caseNamed<ModifierKey>(text, allModifierKeys);
}

QString displayName(ModifierKey key)
{
    switch (key) {
    case ModifierKey::leftControl: return QCoreApplication::translate("ModifierKey", "left Ctrl");
    case ModifierKey::rightControl: return QCoreApplication::translate("ModifierKey", "right Ctrl");
    case ModifierKey::leftShift: return QCoreApplication::translate("ModifierKey", "left Shift");
    case ModifierKey::rightShift: return QCoreApplication::translate("ModifierKey", "right Shift");
    case ModifierKey::leftCommand: return QCoreApplication::translate("ModifierKey", "left Super");
    case ModifierKey::rightCommand: return QCoreApplication::translate("ModifierKey", "right Super");
    case ModifierKey::leftOption: return QCoreApplication::translate("ModifierKey", "left Alt");
    case ModifierKey::rightOption: return QCoreApplication::translate("ModifierKey", "right Alt");
    case ModifierKey::fn: return QCoreApplication::translate("ModifierKey", "fn");
    }
    return {};
}

QString sideCaption(ModifierKey key)
{
    switch (key) {
    case ModifierKey::leftControl:
    case ModifierKey::leftShift:
    case ModifierKey::leftCommand:
    case ModifierKey::leftOption: return QCoreApplication::translate("ModifierKey", "left");
    case ModifierKey::rightControl:
    case ModifierKey::rightShift:
    case ModifierKey::rightCommand:
    case ModifierKey::rightOption: return QCoreApplication::translate("ModifierKey", "right");
    case ModifierKey::fn: return {};
    }
    return {};
}

QString keyCapSymbol(ModifierKey key)
{
    switch (key) {
    case ModifierKey::leftControl:
    case ModifierKey::rightControl: return QStringLiteral("Ctrl");
    case ModifierKey::leftShift:
    case ModifierKey::rightShift: return QStringLiteral("Shift");
    case ModifierKey::leftCommand:
    case ModifierKey::rightCommand: return QStringLiteral("Super");
    case ModifierKey::leftOption:
    case ModifierKey::rightOption: return QStringLiteral("Alt");
    case ModifierKey::fn: return QStringLiteral("fn");
    }
    return {};
}

} // namespace tolvan
