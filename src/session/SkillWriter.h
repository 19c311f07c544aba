#pragma once

#include "session/Agent.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The skill files that teach the coding agent to read session folders
// (main skill), edits accepted from a reviewer (fixes) and users' feedback
// (userfeedback), and the .gitignore lines that keep screenshots and other
// people's material out of version control. Every call reads the files anew;
// nothing is cached. Main thread only. Paths of skills are relative to the
// project folder.
namespace tolvan::SkillWriter {

// The state of one installed skill file.
enum class State {
    missing,  // no file, or not readable as UTF-8 text
    current,  // ours, as new as the template (or newer, or of unknown version)
    outdated, // ours, older than the template, or the other fixes variant
    own,      // the user's: it carries no marker word
};
QString toString(State state);

// Why writing a skill or a .gitignore failed.
struct Error {
    enum class Kind {
        templateMissing, // the template is absent or not UTF-8
        projectMissing,  // the project folder is gone
        folderNotMade,   // a folder on the way could not be made
        notWritten,      // the file could not be written
        notRead,         // an existing .gitignore could not be read
        notRemoved,      // a skill of the older layout could not be removed
        linkedOutside,   // the file is a symbolic link leading out of the project
    };

    Kind kind = Kind::notWritten;
    QString path;   // the file or folder concerned
    QString reason; // the system's description, when it gave one

    QString caseName() const;
    // One sentence for the user.
    QString message() const;
    bool operator==(const Error&) const = default;
};

// Template base names, read as <name>.md.
inline constexpr QLatin1StringView mainTemplate{"tolvan-SKILL"};
inline constexpr QLatin1StringView fixesTemplate{"fixes-SKILL"};
inline constexpr QLatin1StringView userFeedbackTemplate{"userfeedback-SKILL"};

// A file that holds either word anywhere (case-sensitive) is one of ours.
inline constexpr QLatin1StringView markers[]{QLatin1StringView("tolvan-skill"), QLatin1StringView("quorvel-skill")};
// What the plain variant of the fixes skill carries instead of "· feedback ·".
QString plainMark();

// The main-skill paths, the .claude one first.
QStringList skillPaths();
// The main-skill paths of the older layout; the n-th moves to skillPaths()[n].
QStringList legacyPaths();
// Where each skill goes for an agent; the chat agent has no main skill.
std::optional<QString> mainPath(Agent agent);
QString fixesPath(Agent agent);
QString userFeedbackPath(Agent agent);

// The state of the file at project/relativePath against a template.
State state(const QString& project, const QString& relativePath, const QString& templateName);

// Installs the main skill for the agent (after moving copies of the older
// layout) and adds the sessions block to .gitignore. Returns the paths
// written, ".gitignore" last when it changed; empty for the chat agent and
// when a file of the user's own is in the way.
std::expected<QStringList, Error> install(const QString& project, Agent agent);
// Installs the fixes skill, in the variant the assessEdits setting asks for.
std::expected<void, Error> installFeedback(const QString& project, Agent agent);
// Installs the userfeedback skill.
std::expected<void, Error> installUserFeedback(const QString& project, Agent agent);

// Moves copies of the older layout and rewrites every outdated skill of the
// three kinds; creates nothing. Failures are logged, never returned.
void updateIfOutdated(const QString& project);

// Adds ".feedback/" (or ".userfeedback/") to the project's .gitignore when
// the project is a git working tree and no line names the folder yet.
void ignoreFeedback(const QString& project, const QString& folder);
// Writes a .gitignore that ignores everything into a folder of this
// program's own, unless something named .gitignore is already there.
void ignoreOwnFolder(const QString& folder);

// The text of a template, none when it is absent or not UTF-8.
std::optional<QString> bundled(const QString& name);

// The user setting deciding whether the agent assesses edits (true when
// unset).
bool assessEdits();

// Where templates are read from: the program's resources (":/skills") unless
// set otherwise. Tests point it at a folder of their own; an empty text
// restores the resources.
QString templateFolder();
void setTemplateFolder(const QString& folder);

} // namespace tolvan::SkillWriter
