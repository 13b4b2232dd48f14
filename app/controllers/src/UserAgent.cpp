/*
 * Builds the program's User-Agent header text from name, version, build, system and Qt version.
 */
#include "tavrin/UserAgent.h"

#include <QSysInfo>
#include <QtGlobal>

#include "tavrin/Constants.h"

namespace tavrin {

namespace {

// Parentheses delimit a header comment and a backslash escapes within it, so "Debian 12
// (bookworm)" becomes "Debian 12 [bookworm]". Control characters and non-ASCII bytes are dropped.
std::string headerSafeSystemName(std::string_view name) {
    std::string safe;
    for (const char c : name) {
        if (c == '(') {
            safe += '[';
        } else if (c == ')') {
            safe += ']';
        } else if (c >= 0x20 && c <= 0x7e && c != '\\') {
            safe += c;
        }
    }
    return safe;
}

}  // namespace

std::string userAgentText(std::string_view version, std::string_view build) {
    return userAgentText(version, build, QSysInfo::prettyProductName().toStdString(), qVersion());
}

// Only the system name is filtered; the other parts go in verbatim.
std::string userAgentText(std::string_view version, std::string_view build, std::string_view systemName,
                          std::string_view qtVersion) {
    std::string text(Constants::mainAppName);
    text += '/';
    text += version;
    text += " (";
    text += build;
    text += "; Linux ";
    text += headerSafeSystemName(systemName);
    text += "; Qt ";
    text += qtVersion;
    text += ')';
    return text;
}

}  // namespace tavrin
