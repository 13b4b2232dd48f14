/*
 * Turns OpenVPN configuration text into a list of directives, and quotes text in the form the same
 * syntax reads back. The text is cut into raw lines first, so that an inline block can take its
 * body untouched while all other lines go through a character-by-character splitter. The first
 * error ends the parse and is returned as text; apart from the NUL check, it names the line,
 * counted from 1. Line length, parameter count and parameter length are all bounded.
 */
#include "helpertool/tunnels/OpenVPNConfigParser.h"

namespace helpertool::tunnels {

namespace {

// OpenVPN's notion of a blank: isspace in the C locale, and the end of the line.
bool isBlank(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string lineError(std::size_t line, std::string_view reason) {
    return "invalid configuration: line " + std::to_string(line) + ": " + std::string(reason);
}

// Where the next character falls. Closing a quote returns to between, so "a"b gives two
// parameters, a and b, while a quote inside an unquoted word is an ordinary character.
enum class State { between, unquoted, doubleQuoted, singleQuoted };

// One line into its parameters, character by character with a NUL after the last, as OpenVPN's
// own line parser goes; an empty list for a blank or comment line.
std::expected<std::vector<std::string>, std::string> splitLine(std::string_view line, std::size_t number) {
    std::vector<std::string> parameters;
    std::string parameter;
    State state = State::between;
    bool escaped = false;
    for (std::size_t index = 0; index <= line.size(); ++index) {
        const char in = index < line.size() ? line[index] : '\0';
        if (!escaped && in == '\\' && state != State::singleQuoted) {
            escaped = true;
            continue;
        }
        std::optional<char> out;
        bool done = false;
        switch (state) {
            case State::between:
                // Skips an escaped blank too, so only inside a word or double quotes does a
                // backslash keep a blank.
                if (isBlank(in)) break;
                // A comment starts where a parameter would, escaped or not.
                if (in == '#' || in == ';') return parameters;
                if (!escaped && in == '"') {
                    state = State::doubleQuoted;
                } else if (!escaped && in == '\'') {
                    state = State::singleQuoted;
                } else {
                    out = in;
                    state = State::unquoted;
                }
                break;
            case State::unquoted:
                if (!escaped && isBlank(in)) {
                    done = true;
                } else {
                    out = in;
                }
                break;
            case State::doubleQuoted:
                if (!escaped && in == '"') {
                    done = true;
                } else {
                    out = in;
                }
                break;
            case State::singleQuoted:
                if (in == '\'') {
                    done = true;
                } else {
                    out = in;
                }
                break;
        }
        if (done) {
            // Checked when a parameter is complete, before it is stored, so a list of exactly the
            // limit passes.
            if (parameters.size() == kMaxOpenVPNParameters)
                return std::unexpected(lineError(number, "too many parameters"));
            parameters.push_back(std::move(parameter));
            parameter.clear();
            state = State::between;
        }
        // Runs after the switch because only a character that would be stored counts. The NUL is
        // let through here so that the checks after the loop can name the real cause.
        if (escaped && out && *out != '\0' && *out != '\\' && *out != '"' && !isBlank(*out)) {
            return std::unexpected(
                lineError(number, "a backslash before a character other than \\, \" or a blank"));
        }
        escaped = false;
        // The NUL after the last character is never part of a parameter.
        if (out && *out != '\0') {
            if (parameter.size() == kMaxOpenVPNParameterLength) {
                return std::unexpected(lineError(number, "a parameter over 256 bytes"));
            }
            parameter += *out;
        }
    }
    if (state == State::doubleQuoted) return std::unexpected(lineError(number, "no closing quotation (\")"));
    if (state == State::singleQuoted) return std::unexpected(lineError(number, "no closing quotation (')"));
    // The final NUL closes an unquoted word unless a backslash escaped it, so this state can only
    // remain after a trailing backslash.
    if (state != State::between)
        return std::unexpected(lineError(number, "a backslash at the end of the line"));
    return parameters;
}

std::string_view withoutLeadingBlanks(std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    return line;
}

}  // namespace

// Escapes just the two characters that are special inside double quotes: a"b becomes "a\"b". Other
// bytes pass unchanged, line breaks included.
std::string openVPNQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::expected<std::vector<OpenVPNDirective>, std::string> parseOpenVPNConfig(std::string_view text) {
    // splitLine uses NUL as its end mark and would take one inside the text for a blank.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected("invalid configuration: a NUL byte");
    // A byte-order mark before the first line is skipped, as OpenVPN does.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const auto line = text.substr(0, newline);
        if (line.size() > kMaxOpenVPNLine) {
            return std::unexpected(lineError(lines.size() + 1, "longer than 4096 bytes"));
        }
        lines.push_back(line);
        // A newline at the very end adds no empty line: "a\nb\n" gives two lines.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    }

    std::vector<OpenVPNDirective> directives;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::size_t number = index + 1;
        auto parameters = splitLine(lines[index], number);
        if (!parameters) return std::unexpected(parameters.error());
        if (parameters->empty()) continue;
        OpenVPNDirective directive{.line = number};
        directive.name = std::move(parameters->front());
        directive.arguments.assign(std::make_move_iterator(parameters->begin() + 1),
                                   std::make_move_iterator(parameters->end()));

        const auto& name = directive.name;
        // The size test comes before front() and back() because a quoted empty parameter gives an
        // empty name.
        if (directive.arguments.empty() && name.size() >= 2 && name.front() == '<' && name.back() == '>') {
            // name refers to directive.name, so from here on it reads without the angle brackets.
            directive.name = name.substr(1, name.size() - 2);
            const std::string closing = "</" + directive.name + ">";
            std::string body;
            bool closed = false;
            while (++index < lines.size()) {
                // Blanks before the closing tag are allowed, and whatever follows it on that line
                // is dropped.
                if (withoutLeadingBlanks(lines[index]).starts_with(closing)) {
                    closed = true;
                    break;
                }
                body.append(lines[index]);
                body += '\n';
            }
            if (!closed) return std::unexpected(lineError(number, "no closing " + closing));
            directive.inlineBody = std::move(body);
        } else if (name.starts_with("--")) {
            directive.name.erase(0, 2);
        }
        directives.push_back(std::move(directive));
    }
    return directives;
}

}  // namespace helpertool::tunnels
